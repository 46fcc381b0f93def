#pragma once
// Stand-ins for the first pages of the four places until their real screens exist: each shows
// the brand, its heading and what its top bar carries.

#include "desktop/pelorin_app.h"

#include <QString>

class QWidget;

namespace pelorin {

class Launcher;
class Outbox;
class PelorinApp;

// The first page of `place`, inside its desktop frame. The home place made here shares one
// outbox of its own and opens web addresses through the system.
[[nodiscard]] QWidget *makePlace(const QString &place, PelorinApp &app);
// The places of the running program: the home place gets the program's outbox and launcher.
[[nodiscard]] PlaceFactory placesWith(Outbox &outbox, Launcher *launcher);

}  // namespace pelorin
