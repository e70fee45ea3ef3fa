/*
 * Keeps transfers in the order they were added, finds them by object address, and gives references
 * up only once the list itself is already updated.
 */
#include "bscblist.h"

#include "bscb.h"

#include <algorithm>

namespace korva
{

namespace
{

auto findIn(const std::vector<ComPtr<TBSCB>>& items, const TBSCB* transfer)
{
    return std::find_if(items.begin(), items.end(),
                        [transfer](const ComPtr<TBSCB>& item) { return item.get() == transfer; });
}

} // namespace

// Does not look for duplicates: a transfer added twice is listed twice, and one extract removes
// only the first entry.
void TBSCBList::add(ComPtr<TBSCB> transfer)
{
    items_.push_back(std::move(transfer));
}

bool TBSCBList::extract(const TBSCB* transfer)
{
    // Searches without findIn, whose const iterator would not let the reference be moved out of
    // its entry.
    const auto found = std::find_if(items_.begin(), items_.end(), [transfer](const auto& item) {
        return item.get() == transfer;
    });
    if (found == items_.end())
        return false;
    // Erase first, release afterwards: releasing may free the transfer, whose
    // handlers may start other downloads and so change the list.
    ComPtr<TBSCB> reference = std::move(*found);
    items_.erase(found);
    return true;
}

bool TBSCBList::contains(const TBSCB* transfer) const
{
    return findIn(items_, transfer) != items_.end();
}

int TBSCBList::count() const
{
    return static_cast<int>(items_.size());
}

TBSCB* TBSCBList::at(int index) const
{
    // A negative index turns into a huge unsigned one, so it throws std::out_of_range like an
    // index past the end. The pointer returned carries no reference of its own.
    return items_.at(static_cast<std::size_t>(index)).get();
}

std::vector<ComPtr<TBSCB>> TBSCBList::takeAll()
{
    // The list is already empty when the caller works through the result, so changes to it
    // meanwhile do not disturb that loop.
    return std::exchange(items_, {});
}

} // namespace korva
