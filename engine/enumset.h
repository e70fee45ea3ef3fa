// A set of the members of an enumeration, held as a 32-bit mask in which bit n
// stands for member n.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace korva
{

template <typename Enum, int Count> class EnumSet
{
    static_assert(Count > 0 && Count <= 32, "a set holds at most 32 members");

public:
    // The bits that stand for members; no set holds any other bit.
    static constexpr std::uint32_t allBits = Count == 32 ? 0xFFFFFFFFu : ((1u << Count) - 1u);

    constexpr EnumSet() = default;
    constexpr EnumSet(std::initializer_list<Enum> members)
    {
        for (Enum member : members)
            insert(member);
    }

    // The set whose members are the bits of mask; bits beyond the last member are
    // dropped.
    static constexpr EnumSet fromMask(std::uint32_t mask)
    {
        EnumSet set;
        set.bits = mask & allBits;
        return set;
    }

    constexpr std::uint32_t mask() const
    {
        return bits;
    }
    constexpr bool isEmpty() const
    {
        return bits == 0;
    }
    constexpr bool contains(Enum member) const
    {
        return (bits & bitOf(member)) != 0;
    }
    constexpr EnumSet& insert(Enum member)
    {
        bits |= bitOf(member);
        return *this;
    }
    constexpr EnumSet& remove(Enum member)
    {
        bits &= ~bitOf(member);
        return *this;
    }

    friend constexpr bool operator==(const EnumSet&, const EnumSet&) = default;

private:
    static constexpr std::uint32_t bitOf(Enum member)
    {
        return 1u << static_cast<int>(member);
    }

    std::uint32_t bits = 0;
};

} // namespace korva
