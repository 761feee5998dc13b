// ColorSwatch: a text area that shows a stored colour value and reports a click.
#pragma once

#include <QPlainTextEdit>

#include <cstdint>

// A colour swatch: a read-only text area that shows only its background, which is the colour value
// it holds (a system colour included), and reports a click. It never takes the focus.
class ColorSwatch final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ColorSwatch(QWidget* parent = nullptr);
    int32_t colorValue() const { return m_value; }
    void setColorValue(int32_t value);

signals:
    void clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int32_t m_value = 0;
};
