#include "comapartment.h"

namespace korva
{

ComApartment::ComApartment() : initResult_(CoInitialize(nullptr)) {}

ComApartment::~ComApartment()
{
    // Every successful initialisation, a nested one (S_FALSE) included, is
    // matched by one uninitialisation.
    if (SUCCEEDED(initResult_))
        CoUninitialize();
}

} // namespace korva
