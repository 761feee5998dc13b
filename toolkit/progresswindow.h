// A long job run off the windows' thread, and the window that shows how far it has come, with
// "Остановить", while the windows go on painting.
#pragma once

#include "toolkit/form.h"

#include <QString>

#include <chrono>
#include <functional>

class Progress;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The job's window: what is being done, the bar, "Остановить". It looks at the job every 50 ms;
// when the job waits for leave to finish it gives it (from then on there is nothing to stop), and
// when the job has ended the window closes itself. "Остановить", Esc and the window's close button
// stop the job; the window stays until the job has ended.
class ProgressWindow final : public Form {
    Q_OBJECT
public:
    ProgressWindow(Program& program, Prompts& prompts, QWidget* parent, const QString& caption, const QString& text,
                   Progress& progress);
    ~ProgressWindow() override;

    QLabel* Label1;
    QProgressBar* ProgressBar1;
    QPushButton* Button1;
    QTimer* Timer1;

    void Button1Click();
    void Timer1Timer();

    void reject() override;

private:
    Progress& m_progress;
};

// Runs job(progress) on a thread of its own. Where it has not ended (or come to its last step) after
// `showAfter` (at once: always), the progress window shows, modally over `parent`, until it has. Until then the job
// may be stopped: it then ends without its result. True when it ran to its end; a failure it raised
// is raised here.
bool runWithProgress(QWidget* parent, Program& program, Prompts& prompts, const QString& caption, const QString& text,
                     std::chrono::milliseconds showAfter, const std::function<void(Progress&)>& job);
