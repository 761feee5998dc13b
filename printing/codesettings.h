// The barcode and label settings, behind one interface chosen once at start as the register's
// store is: whether the receipt and the warranty card carry the receipt number as a barcode is the
// shop's, kept with the register (in "orlakt.db" beside "base.dat", or on the server); the label's
// size and its printer are the desk's, kept in its data folder's "orlakt.db" in both.
#pragma once

#include "core/result.h"

#include <QString>

#include <vector>

namespace printing {

struct LabelSize {
    int widthMm = 58;
    int heightMm = 40;
    bool operator==(const LabelSize&) const = default;
};

// The label sizes offered, the first the default.
const std::vector<LabelSize>& labelSizes();
// "58 × 40 мм".
QString labelSizeText(LabelSize size);

struct DeskLabel {
    LabelSize size;
    QString printer; // empty: the one chosen in the print dialog
    bool operator==(const DeskLabel&) const = default;
};

class CodeSettings {
public:
    // The desk's part in the data folder `dataDir`.
    explicit CodeSettings(QString dataDir) : m_dataDir(std::move(dataDir)) {}
    virtual ~CodeSettings() = default;
    CodeSettings(const CodeSettings&) = delete;
    CodeSettings& operator=(const CodeSettings&) = delete;

    // The shop's: the receipt number as a barcode on the receipt and the warranty card. Off where
    // nothing was set.
    virtual Result<bool> pageBarcode() = 0;
    virtual Result<void> setPageBarcode(bool on) = 0;

    // This desk's label; the default one where nothing was set.
    Result<DeskLabel> deskLabel() const;
    Result<void> setDeskLabel(const DeskLabel& label);

protected:
    QString databasePath() const;

private:
    QString m_dataDir;
};

// Both parts in the data folder's "orlakt.db": a register kept in the folder's files.
class FileCodeSettings final : public CodeSettings {
public:
    using CodeSettings::CodeSettings;
    Result<bool> pageBarcode() override;
    Result<void> setPageBarcode(bool on) override;
};

} // namespace printing
