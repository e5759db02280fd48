// bench_startup_probe: a library that bench_startup preloads (LD_PRELOAD) into each program it
// starts, so that the programs themselves need nothing for being measured.
//
// Its static initialiser registers a routine that every QCoreApplication runs while it is made;
// that routine watches all events of the main thread. Once a widget inside a visible main
// window (a QMainWindow, not a dialog or a splash) has had its first Paint, it waits for the
// event loop to be idle: a zero-time timer that fires with no other event delivered since its
// last firing (after any other event it waits for the next). Then it appends one line to the
// file named by BENCH_STARTUP_REPORT:
//
//   <CLOCK_MONOTONIC ns> <user us> <system us> <rearms> <main window class>
//
// (processor time of the whole process, all threads, up to that point) and ends the event loop
// with QCoreApplication::exit(0), so the program ends its own way. BENCH_STARTUP_SHOT, when set,
// names a PNG file that receives the main window as painted, to check what was seen. Without
// BENCH_STARTUP_REPORT the library does nothing.
#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>

namespace {

// Gives up waiting for a quiet moment after this many zero-time timers (a program that never
// rests is reported as it is then, with the count showing it).
constexpr int kMaxRearms = 100000;

QByteArray g_reportPath;
QByteArray g_shotPath;

class IdleAfterPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == this || m_done)
            return false;
        if (m_timer) {
            m_otherEvents = true;
            return false;
        }
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        QWidget* window = static_cast<QWidget*>(watched)->window();
        if (!qobject_cast<QMainWindow*>(window) || !window->isVisible())
            return false;
        m_window = window;
        m_timer = startTimer(0);
        return false;
    }

    void timerEvent(QTimerEvent*) override
    {
        if (m_otherEvents && m_rearms < kMaxRearms) {
            m_otherEvents = false;
            ++m_rearms;
            return;
        }
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        killTimer(m_timer);
        m_done = true;
        const auto micros = [](const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec; };
        if (FILE* f = std::fopen(g_reportPath.constData(), "a")) {
            std::fprintf(f, "%lld %lld %lld %d %s\n", static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec,
                         micros(usage.ru_utime), micros(usage.ru_stime), m_rearms,
                         m_window ? m_window->metaObject()->className() : "?");
            std::fclose(f);
        }
        if (!g_shotPath.isEmpty() && m_window)
            m_window->grab().save(QString::fromLocal8Bit(g_shotPath), "PNG");
        QCoreApplication::exit(0);
    }

private:
    QWidget* m_window = nullptr;
    int m_timer = 0;
    int m_rearms = 0;
    bool m_otherEvents = false;
    bool m_done = false;
};

void installProbe()
{
    // Programs this one starts are not measured. (A process that makes no application object,
    // such as a shell or a tracer on the way to the program, passes the variables on.)
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("BENCH_STARTUP_REPORT");
    ::unsetenv("BENCH_STARTUP_SHOT");
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new IdleAfterPaint(application));
}

struct Registration {
    Registration()
    {
        const char* report = std::getenv("BENCH_STARTUP_REPORT");
        if (!report || !*report)
            return;
        g_reportPath = report;
        if (const char* shot = std::getenv("BENCH_STARTUP_SHOT"))
            g_shotPath = shot;
        qAddPreRoutine(installProbe);
    }
};

const Registration g_registration;

} // namespace
