// The program: it creates the ten windows once, in their fixed order, owns them, and is how the
// windows reach one another. A test builds one in a fresh folder with its own questions and clock.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

class FolderLock;
class Prompts;
class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TAboutBox;
class TForm7;
class TForm8;
class TForm9;
class TForm10;
class TForm11;
class TForm12;

using Clock = std::function<QDateTime()>;

class Program final {
public:
    // `dataDir` is where the five data files are; `clock` gives the time of day (the system's when empty).
    // Where another program holds the folder, says so and creates no window: started() is false.
    Program(const QString& dataDir, Prompts& prompts, Clock clock = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // False when the data folder was held by another program: nothing was read, written or shown.
    bool started() const { return m_form1 != nullptr; }

    TForm1& form1() const { return *m_form1; }
    TForm2& form2() const { return *m_form2; }
    TForm3& form3() const { return *m_form3; }
    TForm4& form4() const { return *m_form4; }
    TForm5& form5() const { return *m_form5; }
    TAboutBox& aboutBox() const { return *m_aboutBox; }
    TForm7& form7() const { return *m_form7; }
    TForm8& form8() const { return *m_form8; }
    TForm9& form9() const { return *m_form9; }
    TForm10& form10() const { return *m_form10; }
    TForm11& form11() const { return *m_form11; }
    TForm12& form12() const { return *m_form12; }

    Prompts& prompts() const { return m_prompts; }
    QDateTime now() const;
    // A data file's path inside the data folder.
    QString dataPath(const QString& fileName) const;

    // Registers the stand-ins for the designed fonts; idempotent, done once per process.
    static void installFontSubstitutes();

private:
    QString m_dataDir;
    Prompts& m_prompts;
    Clock m_clock;
    std::unique_ptr<FolderLock> m_lock;
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TForm2> m_form2;
    std::unique_ptr<TForm3> m_form3;
    std::unique_ptr<TForm4> m_form4;
    std::unique_ptr<TForm5> m_form5;
    std::unique_ptr<TAboutBox> m_aboutBox;
    std::unique_ptr<TForm7> m_form7;
    std::unique_ptr<TForm8> m_form8;
    std::unique_ptr<TForm9> m_form9;
    std::unique_ptr<TForm10> m_form10;
    std::unique_ptr<TForm11> m_form11;
    std::unique_ptr<TForm12> m_form12;
};
