#pragma once
// COM for the user-interface thread: a single-threaded apartment, entered before the toolkit
// starts (its drag and drop, file dialogs and shell calls all expect one) and left at the end.

namespace pelorin::win {

class ComApartment final {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

    // False when the thread was already in a multithreaded apartment or COM refused.
    [[nodiscard]] bool entered() const { return _entered; }

private:
    bool _entered = false;
};

}  // namespace pelorin::win
