#include "windows/com_apartment.h"

#include <windows.h>

#include <objbase.h>

namespace pelorin::win {

ComApartment::ComApartment() {
    // S_FALSE (already a single-threaded apartment) also takes a reference that must be given back.
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    _entered = SUCCEEDED(result);
}

ComApartment::~ComApartment() {
    if (_entered) CoUninitialize();
}

}  // namespace pelorin::win
