#pragma once
// Stand-ins for the first pages of the four places until their real screens exist: each shows
// the brand, its heading and what its top bar carries.

#include <QString>

class QWidget;

namespace pelorin {

class PelorinApp;

// The first page of `place`, inside its desktop frame.
[[nodiscard]] QWidget *makePlace(const QString &place, PelorinApp &app);

}  // namespace pelorin
