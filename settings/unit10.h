// Общее настройки
#pragma once

#include "app/form.h"

#include <QPlainTextEdit>
#include <cstdint>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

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

class TForm10 final : public Form {
    Q_OBJECT
public:
    explicit TForm10(Program& program);

    QLabel* Label1;
    QLineEdit* Edit1;
    QCheckBox* CheckBox1;
    QGroupBox* GroupBox1;
    QLabel* Label2;
    ColorSwatch* Memo1;
    QLabel* Label3;
    ColorSwatch* Memo2;
    QLabel* Label4;
    ColorSwatch* Memo3;
    QLabel* Label5;
    ColorSwatch* Memo4;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    void CheckBox1Click();
    void Memo1Change();
    void Memo2Click();
    void Memo3Click();
    void Memo4Click();
    void BitBtn1Click();
    void BitBtn2Click();

private:
    void chooseColor(ColorSwatch* swatch);
};
