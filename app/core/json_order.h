#pragma once
// QJsonObject keeps its members sorted by name, but the order in which a server lists the fields
// of an error matters ("the first invalid field"). This reads that order from the raw text.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pelorin {

// The member names of the object found under `member` in the top-level object of `json`, in the
// order in which they are written. Empty when there is no such object or the text is not JSON.
[[nodiscard]] QStringList memberOrder(const QByteArray &json, const QString &member);

}  // namespace pelorin
