// The progress window and the job's thread.
#include "toolkit/progresswindow.h"

#include "core/progress.h"
#include "toolkit/controls.h"
#include "toolkit/prompts.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <thread>

namespace {
constexpr int kBarSteps = 1000; // the bar's steps: a job's own count may pass what an int holds
}

ProgressWindow::ProgressWindow(Program& program, Prompts& prompts, QWidget* parent, const QString& caption,
                               const QString& text, Progress& progress)
    : Form(program, prompts, QStringLiteral("ProgressWindow"), caption), m_progress(progress) {
    setParent(parent, windowFlags());
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(400, 112);
    Label1 = showsValue(makeLabel(this, "Label1", text, {16, 14}), QStringLiteral("Что делается"));
    Label1->setFixedWidth(368);
    ProgressBar1 = named(new QProgressBar(this), "ProgressBar1", QStringLiteral("Сделано"));
    ProgressBar1->setGeometry(16, 40, 368, 20);
    ProgressBar1->setRange(0, kBarSteps);
    ProgressBar1->setValue(0);
    Button1 = makeButton(this, "Button1", QStringLiteral("Остановить"), QRect(155, 74, 89, 25));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(50);
    on(Button1, &QPushButton::clicked, [this] { Button1Click(); });
    on(Timer1, &QTimer::timeout, [this] { Timer1Timer(); });
    Timer1->start();
    // The job's last word and its end are looked at as soon as they come, not at the next tick.
    m_progress.setTold([this] {
        QMetaObject::invokeMethod(
            this, [this] { guarded([this] { Timer1Timer(); }); }, Qt::QueuedConnection);
    });
}

ProgressWindow::~ProgressWindow() {
    m_progress.setTold({});
}

void ProgressWindow::Button1Click() {
    if (!m_progress.stop())
        return; // past its last word: it ends by itself
    Button1->setEnabled(false);
    Label1->setText(QStringLiteral("Останавливается..."));
}

void ProgressWindow::reject() {
    Button1Click(); // closed by Esc or its frame: stopped, and shut once the job has ended
}

void ProgressWindow::Timer1Timer() {
    const int64_t total = m_progress.total(), done = m_progress.done();
    if (total > 0)
        ProgressBar1->setValue(int(std::min<int64_t>(done, total) * kBarSteps / total));
    if (m_progress.waiting() && !m_progress.stopped()) {
        m_progress.finish();
        ProgressBar1->setValue(kBarSteps);
        Button1->setEnabled(false);
        Label1->setText(QStringLiteral("Файл сохраняется на диск..."));
    }
    if (m_progress.hasEnded() && isVisible()) {
        Timer1->stop();
        accept();
    }
}

bool runWithProgress(QWidget* parent, Program& program, Prompts& prompts, const QString& caption, const QString& text,
                     std::chrono::milliseconds showAfter, const std::function<void(Progress&)>& job) {
    Progress progress(Progress::Leave::Held);
    std::exception_ptr thrown;
    std::thread worker([&] {
        try {
            job(progress);
        } catch (...) {
            thrown = std::current_exception();
        }
        progress.ended();
    });
    // However this ends, a job still at work is stopped and waited for.
    struct Joined {
        std::thread& worker;
        Progress& progress;
        ~Joined() {
            progress.stop();
            worker.join();
        }
    };
    {
        const Joined joined{worker, progress};
        if (showAfter.count() > 0 && progress.waitForWordOrEnd(showAfter)) {
            progress.finish(); // done within the moment: the rest (putting it in place) is short
        } else {
            ProgressWindow window(program, prompts, parent, caption, text, progress);
            window.showModal();
        }
    }
    if (thrown)
        std::rethrow_exception(thrown);
    return !progress.stopped();
}
