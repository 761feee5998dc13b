// Font dialog: Qt's font chooser (face, style, size, underline and strike-out) with a colour
// button beside it, since Qt's own dialog has no colour.
#include "toolkit/fontdialog.h"

#include "toolkit/controls.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLibraryInfo>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QTranslator>
#include <QVBoxLayout>

#include <cstdlib>
#include <limits>

namespace {

// The system's font dialog speaks the user's language; Qt's chooser does so with its translation
// loaded, here for as long as the dialog is open. The font database's style names stay English
// whatever else is translated: the chooser finds a font's style by comparing that name with the
// names the faces give their styles, and "Полужирный Курсив" matches no face's "Bold Italic".
class ChooserWords final : public QTranslator {
public:
    ChooserWords() {
        // Without the translation the words stay English; the style names must stay English anyway.
        (void)m_russian.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        m_installed = QCoreApplication::installTranslator(this);
    }
    ~ChooserWords() override {
        if (m_installed)
            QCoreApplication::removeTranslator(this);
    }
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override {
        const QByteArrayView from(context);
        if (from == "QFontDatabase")
            return QString::fromUtf8(source);
        if (from != "QFontDialog" && from != "QColorDialog" && from != "QPlatformTheme")
            return {};
        return m_russian.translate(context, source, disambiguation, n);
    }

private:
    QTranslator m_russian;
    bool m_installed = false;
};

// The chooser finds a font's style by its English name and takes the face's first style when the
// face calls it otherwise ("Book" for regular), which would hand back an oblique font for a plain
// one. Select the face's style nearest in weight with the same slant instead.
void showStyleOf(QFontDialog& chooser, const QFont& font) {
    const QFont shown = chooser.currentFont();
    if (shown.weight() == font.weight() && shown.italic() == font.italic())
        return;
    const QString family = shown.family();
    const QStringList styles = QFontDatabase::styles(family);
    QString best;
    int bestDistance = std::numeric_limits<int>::max();
    for (const QString& style : styles) {
        if (QFontDatabase::italic(family, style) != font.italic())
            continue;
        const int distance = std::abs(QFontDatabase::weight(family, style) - font.weight());
        if (distance < bestDistance || (distance == bestDistance && style.size() < best.size())) {
            best = style;
            bestDistance = distance;
        }
    }
    if (best.isEmpty())
        return;
    for (QListView* list : chooser.findChildren<QListView*>()) {
        const QAbstractItemModel* model = list->model();
        if (!model || model->rowCount() != styles.size())
            continue;
        QStringList items;
        for (int row = 0; row < model->rowCount(); ++row)
            items << model->index(row, 0).data().toString();
        if (items == styles) { // the style list, not the face or size list
            list->setCurrentIndex(model->index(int(items.indexOf(best)), 0));
            return;
        }
    }
}

} // namespace

std::optional<FontChoice> chooseFont(QWidget* parent, const FontChoice& initial) {
    const ChooserWords words;
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Шрифт"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* fonts = new QFontDialog(initial.font, &dialog);
    // Embedded as a plain child: its own window frame and buttons would get in the way.
    fonts->setWindowFlags(Qt::Widget);
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    layout->addWidget(fonts);
    // The chooser is a dialog of its own: Esc in it would close it alone and leave the window empty.
    QObject::connect(fonts, &QDialog::rejected, &dialog, &QDialog::reject);
    showStyleOf(*fonts, initial.font);
    // What the chooser shows at first: a face it had to substitute, or a pixel size it shows in points.
    const QFont shown = fonts->currentFont();
    QColor color = initial.color.isValid() ? initial.color : QColor(Qt::black);
    auto* colorButton = new QPushButton(QStringLiteral("Цвет..."), &dialog);
    colorButton->setObjectName(QStringLiteral("colorButton"));
    colorButton->setAccessibleName(colorButton->text());
    colorButton->setAutoDefault(false);
    pressOnEnter(colorButton);
    auto paint = [&] {
        QPixmap swatch(24, 16);
        swatch.fill(color);
        colorButton->setIcon(QIcon(swatch));
        colorButton->setIconSize(swatch.size());
    };
    paint();
    QObject::connect(colorButton, &QPushButton::clicked, &dialog, [&] {
        const QColor c = QColorDialog::getColor(color, &dialog, QStringLiteral("Цвет"));
        if (c.isValid()) {
            color = c;
            paint();
        }
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(colorButton);
    row->addStretch();
    row->addWidget(buttons);
    layout->addLayout(row);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Left as shown, the face and the size stay the ones asked for, so that confirming without a
    // change does not swap a stored name for its stand-in or move the size by rounding.
    QFont chosen = fonts->currentFont();
    if (chosen.family() == shown.family()) {
        chosen.setFamily(initial.font.family());
        if (initial.font.resolveMask() & QFont::FixedPitchResolved)
            chosen.setFixedPitch(initial.font.fixedPitch());
    }
    if (chosen.pointSizeF() == shown.pointSizeF()) {
        if (initial.font.pixelSize() > 0)
            chosen.setPixelSize(initial.font.pixelSize());
        else if (initial.font.pointSizeF() > 0)
            chosen.setPointSizeF(initial.font.pointSizeF());
    }
    return FontChoice{chosen, color};
}
