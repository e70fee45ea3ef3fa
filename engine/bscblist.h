// The running asynchronous transfers of a download component.
#pragma once

#include "comptr.h"

#include <vector>

namespace korva
{

class TBSCB;

// Holds one reference on each listed transfer. Taking a transfer out gives up
// that reference; the transfer lives on while others (the platform, a caller)
// still hold theirs.
class TBSCBList
{
public:
    TBSCBList() = default;
    TBSCBList(const TBSCBList&) = delete;
    TBSCBList& operator=(const TBSCBList&) = delete;

    void add(ComPtr<TBSCB> transfer);
    // Takes transfer out of the list; false when it was not listed.
    bool extract(const TBSCB* transfer);
    bool contains(const TBSCB* transfer) const;
    int count() const;
    TBSCB* at(int index) const;
    // Empties the list, handing its references to the caller.
    std::vector<ComPtr<TBSCB>> takeAll();

private:
    std::vector<ComPtr<TBSCB>> items_;
};

} // namespace korva
