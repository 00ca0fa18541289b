#pragma once
// Reads back a ZIP package just written, to know it is whole: the XLSX
// library does not check every write of its own (the copy of a sheet's
// rows into the archive among them), so a full disk can leave a package
// that opens but lacks rows. Internal to the export.
#include <QHash>
#include <QString>

namespace exporta {

// Empty when `arquivo` is a complete package: its directory at the very end
// of the file, every member inflating to the size and CRC the directory
// gives, every XML member ending in the closing tag of its root, and each
// member named in `minimos` at least that many bytes long. Otherwise what
// is wrong, in the operator's words.
QString conferePacoteZip(const QString& arquivo, const QHash<QString, qint64>& minimos);

}  // namespace exporta
