// The web interface for a browser test: three locos and three turnouts, no command station,
// served from the folder given on the command line on 127.0.0.1. Prints "port <n>", then, when
// a line "quit" arrives on standard input, the model's state, and ends.
//
//   webif_harness <WebIf folder>

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "model/Baan.h"
#include "model/Wissel.h"
#include "operation/Lok.h"
#include "ui/CommandFacade.h"
#include "ui/WebIfLink.h"

namespace {

// Edits a copy and writes it back with SetRecord(), so fields not set here keep their values. n
// counts from 0.
void DefineTurnout(int n, int type, int positions) {
    WISSELGEGEVENS record = Turnouts->GetRecord(n);
    record.Defined = 1;
    record.Type = static_cast<uint8_t>(type);
    record.PositionCount = static_cast<int16_t>(positions);
    Turnouts->SetRecord(n, record);
}

void PrintState(const std::string& mode, int currentLoco) {
    std::printf("mode %s\n", mode.c_str());
    for (int loco = 0; loco < Locos->GetUsedCount(); ++loco) {
        // Indexes count from 0 and are printed from 1. Bit 7 of the loco speed is the printed
        // direction: 133 >> 7 gives 1, 5 >> 7 gives 0.
        std::printf("lok %d speed %d dir %d functions %u\n", loco + 1,
                    Locos->GetRequestedSpeed(loco), Locos->GetLocoSpeed(loco) >> 7,
                    Locos->GetLocoFunctionMask(loco));
    }
    for (int n = 0; n < Turnouts->GetUsedCount(); ++n)
        std::printf("weiche %d position %d\n", n + 1,
                    Turnouts->GetRecord(n).RequestedPosition.Load());
    std::printf("current %d\n", currentLoco + 1);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <WebIf folder>\n", argv[0]);
        return 2;
    }
    QCoreApplication application(argc, argv);
    WINBAAN layout;
    for (const char* name : {"BR 218", "V 200", "Köf II"})
        Locos->AddLoco(name, 3, STEPS_DCC28);
    DefineTurnout(0, TURNOUT_SIMPLE, 2);
    DefineTurnout(1, TURNOUT_CROSSING, 2);
    DefineTurnout(2, TURNOUT_BLOCK_SIGNAL, 2);

    std::string mode = "STOP";
    CommandFacade facade;
    WebIfLink link(facade, {[&] { mode = "STOP"; }, [&] { mode = "GO"; },
                            [&](std::function<void()> step) {
                                // Queued, so a step runs in the event loop of the main thread
                                // whichever thread hands it over; steps handed over before exec()
                                // wait for it.
                                QMetaObject::invokeMethod(&application, std::move(step),
                                                          Qt::QueuedConnection);
                            }});
    if (const int error = link.Start(0, "", argv[1]); error != 0) {
        std::fprintf(stderr, "cannot listen: %d\n", error);
        return 1;
    }
    std::printf("port %u\n", static_cast<unsigned>(link.Server().Address().port));
    // Output to a pipe is buffered in blocks, so without the flush the reader would wait for the
    // port line.
    std::fflush(stdout);

    std::thread input([&] {
        std::string line;
        // getline() fails at the end of input, so a closed pipe ends the harness just as "quit"
        // does.
        while (std::getline(std::cin, line) && line != "quit") {
        }
        // Queued to the main thread, so a "quit" that arrives before exec() is not lost, and the
        // state is printed after the steps queued earlier.
        QMetaObject::invokeMethod(
            &application,
            [&] {
                PrintState(mode, link.Server().CurrentLoco());
                application.quit();
            },
            Qt::QueuedConnection);
    });
    const int result = application.exec();
    // The thread must be joined before input is destroyed, or std::terminate() is called.
    input.join();
    // Stopped while mode and application, which the callbacks hold by reference, still exist.
    link.Server().Stop();
    return result;
}
