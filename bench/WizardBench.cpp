// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the download wizard on pseudo-terminals, offscreen:
//
//  idle      processor time of the whole program while the wizard waits on a
//            line that stays silent (the device not yet switched on), and, for
//            comparison, of a loop that polls the stream and processes events
//            without ever sleeping;
//  download  the time from the command to the last page for a download paced
//            like the serial line by the simulator, against the line time of
//            its bytes (ten bit times per byte), and the processor time spent;
//  flood     the growth of the peak memory while the wizard waits for the
//            prompt on a line that pours bytes without one as fast as a
//            pseudo-terminal takes them, and the time Cancel then takes.
//
// Usage: wizard_bench [--idle-seconds S] [--tests N] [--samples M] [--baud B]
//                     [--flood-seconds S] [--skip-idle] [--skip-download] [--skip-flood]

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "Downloadgen.h"
#include "Procstatus.h"
#include "Downloadwizardform.h"
#include "Registrysettings.h"

namespace {

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void PointPort(int comNo, const QString& path)
{
    QSettings s(Registrysettings::kOrganisation, Registrysettings::kApplication);
    s.setValue(QStringLiteral("Ports/COM%1").arg(comNo), path);
    s.sync();
}

// Runs f after ms milliseconds of the running event loop (also a nested one).
template <class F>
void After(int ms, F f)
{
    QTimer::singleShot(ms, Qt::PreciseTimer, qApp, f);
}

void BenchIdle(TDownloadWizard& w, double seconds)
{
    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        std::exit(1);
    }
    PointPort(1, QString::fromLocal8Bit(name));

    double cpu = 0, wall = 0;
    // Next runs the wait inside its handler; the measurement runs from timers
    // inside that wait.
    After(0, [&] {
        w.cbSerialPort->setCurrentIndex(0);
        w.bbNext->click();
    });
    After(300, [&] {
        if (w.pcWizard->currentWidget() != w.tsWaitingForConnection) {
            std::fprintf(stderr, "the wizard is not waiting for the prompt\n");
            std::exit(1);
        }
        const double cpu0 = CpuSeconds();
        QElapsedTimer clock;
        clock.start();
        After(static_cast<int>(seconds * 1000), [&, cpu0, clock] {
            cpu = CpuSeconds() - cpu0;
            wall = static_cast<double>(clock.elapsed()) / 1000.0;
            w.bbCancel->click();
        });
    });
    w.exec();
    std::printf("idle wait for the prompt: %.1f s wall, %.3f s processor = %.2f %% of one core\n", wall, cpu,
                100.0 * cpu / wall);

    // The same wait as a loop that polls and processes events without sleeping.
    TSerialCommStream stream;
    stream.DeviceName = name;
    stream.Connect();
    const double cpu0 = CpuSeconds();
    QElapsedTimer clock;
    clock.start();
    unsigned char byte = 0;
    while (clock.elapsed() < 3000) {
        stream.Read(byte);
        QCoreApplication::processEvents();
    }
    const double spinCpu = CpuSeconds() - cpu0;
    const double spinWall = static_cast<double>(clock.elapsed()) / 1000.0;
    stream.Disconnect();
    std::printf("the same wait polling without sleep: %.1f s wall, %.3f s processor = %.1f %% of one core\n", spinWall,
                spinCpu, 100.0 * spinCpu / spinWall);
    close(master);
    close(slave);
}

void BenchFlood(TDownloadWizard& w, double seconds)
{
    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        std::exit(1);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    PointPort(3, QString::fromLocal8Bit(name));

    std::atomic<bool> stop{false};
    std::atomic<long long> sent{0};
    std::thread flood([&] {
        const std::string junk(65536, 'x');
        while (!stop) {
            const ssize_t n = write(master, junk.data(), junk.size());
            if (n > 0) {
                sent += n;
            } else {
                pollfd p{master, POLLOUT, 0};
                poll(&p, 1, 50);
            }
        }
    });

    long baseKb = 0, peakKb = 0;
    long long sentAtStart = 0, sentAtEnd = 0;
    double wall = 0;
    QElapsedTimer cancelClock;
    After(0, [&] {
        w.cbSerialPort->setCurrentIndex(2);
        w.bbNext->click();
    });
    After(300, [&] {
        if (w.pcWizard->currentWidget() != w.tsWaitingForConnection) {
            std::fprintf(stderr, "the wizard is not waiting for the prompt\n");
            std::exit(1);
        }
        std::ofstream("/proc/self/clear_refs") << "5";
        baseKb = StatusKb("VmRSS:");
        sentAtStart = sent;
        QElapsedTimer clock;
        clock.start();
        After(static_cast<int>(seconds * 1000), [&, clock] {
            peakKb = StatusKb("VmHWM:");
            sentAtEnd = sent;
            wall = static_cast<double>(clock.elapsed()) / 1000.0;
            cancelClock.start();
            w.bbCancel->click();
        });
    });
    w.exec();
    const qint64 cancelMs = cancelClock.elapsed();
    stop = true;
    flood.join();
    close(master);
    close(slave);
    const double mb = static_cast<double>(sentAtEnd - sentAtStart) / 1e6;
    std::printf("flood while waiting for the prompt: %.0f MB in %.1f s (%.0f MB/s), peak memory +%.1f MB; Cancel "
                "closed the wizard after %lld ms\n",
                mb, wall, mb / wall, static_cast<double>(peakKb - baseKb) / 1024.0, static_cast<long long>(cancelMs));
}

void BenchDownload(TDownloadWizard& w, TTestData& target, int tests, int samples, long baud)
{
    TDownloadOptions options;
    options.Tests = tests;
    options.Samples = samples;
    const std::size_t bytes = GenerateDownload(options).size();
    const double lineTime = static_cast<double>(bytes) * 10.0 / static_cast<double>(baud);

    QProcess sim;
    sim.start(QStringLiteral(ZURAZ_SIM), {"--tests", QString::number(tests), "--samples", QString::number(samples),
                                          "--baud", QString::number(baud)});
    if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "the simulator did not start\n");
        std::exit(1);
    }
    PointPort(2, QString::fromUtf8(sim.readLine()).trimmed());
    std::printf("download of %d tests x %d samples: %zu bytes, line time at %ld bit/s %.2f s\n", tests, samples, bytes,
                baud, lineTime);
    std::fflush(stdout);

    QElapsedTimer clock;
    double cpuStart = 0, cpu = 0;
    qint64 startMs = -1, endMs = -1;
    QObject::connect(w.pcWizard, &QStackedWidget::currentChanged, &w, [&] {
        if (w.pcWizard->currentWidget() == w.tsDownloading) {
            // The command has just been queued for the writer thread.
            clock.start();
            cpuStart = CpuSeconds();
            startMs = 0;
        } else if (w.pcWizard->currentWidget() == w.tsFinished && startMs == 0) {
            endMs = clock.elapsed();
            cpu = CpuSeconds() - cpuStart;
            After(0, [&] { w.bbFinish->click(); });
        }
    });
    After(0, [&] {
        w.cbSerialPort->setCurrentIndex(1);
        w.bbNext->click();
    });
    w.exec();
    sim.terminate();
    sim.waitForFinished(5000);
    if (endMs < 0 || target.RecordCount != tests) {
        std::fprintf(stderr, "the download did not complete\n");
        std::exit(1);
    }
    const double took = static_cast<double>(endMs) / 1000.0;
    std::printf("command to last page: %.2f s = %.2f %% of the line time (%+.2f %%); processor %.2f s = %.1f %% of one "
                "core\n",
                took, 100.0 * took / lineTime, 100.0 * (took - lineTime) / lineTime, cpu, 100.0 * cpu / took);
}

} // namespace

int main(int argc, char** argv)
{
    double idleSeconds = 10;
    int tests = 20, samples = 2000;
    long baud = 9600;
    double floodSeconds = 5;
    bool idle = true, download = true, flood = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--idle-seconds" && hasValue)
            idleSeconds = std::atof(argv[++i]);
        else if (a == "--tests" && hasValue)
            tests = std::atoi(argv[++i]);
        else if (a == "--samples" && hasValue)
            samples = std::atoi(argv[++i]);
        else if (a == "--baud" && hasValue)
            baud = std::atol(argv[++i]);
        else if (a == "--skip-idle")
            idle = false;
        else if (a == "--skip-download")
            download = false;
        else if (a == "--flood-seconds" && hasValue)
            floodSeconds = std::atof(argv[++i]);
        else if (a == "--skip-flood")
            flood = false;
        else {
            std::fprintf(stderr, "usage: wizard_bench [--idle-seconds S] [--tests N] [--samples M] [--baud B] "
                                 "[--flood-seconds S] [--skip-idle] [--skip-download] [--skip-flood]\n");
            return 2;
        }
    }
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // The downloads' kept bytes too: a run leaves nothing in the user's folders.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TTestData target;
    TDownloadWizard wizard;
    wizard.FinishTarget = &target;
    if (idle)
        BenchIdle(wizard, idleSeconds);
    if (download)
        BenchDownload(wizard, target, tests, samples, baud);
    if (flood)
        BenchFlood(wizard, floodSeconds);
    return 0;
}
