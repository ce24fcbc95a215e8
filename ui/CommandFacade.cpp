/*
 * Carries out requests to change trains, turnouts, routes and blocks, either directly on the local
 * model or as messages through client_, depending on Remote. In network mode the methods here
 * leave the local model unchanged and at most read it to work out what to send. A request made in
 * that mode while client_ is null is dropped, and methods with a result then return 0 or false.
 * Requests that need just an element number and a token share SendOrApply.
 */
#include "ui/CommandFacade.h"

#include <array>

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Meld.h"
#include "model/Notifications.h"
#include "model/Opties.h"
#include "model/Rijweg.h"
#include "model/Wissel.h"
#include "operation/Lok.h"

// Read afresh for each request, so a changed option counts from the next one. It says nothing
// about client_, which may still be null in network mode; hence the separate test in the callers.
bool CommandFacade::Remote() const {
    return Options.NetworkClient != 0;
}

// Locally the step is passed on whole, while the message carries only the bits in SpeedStepBits.
void CommandFacade::RequestLocoSpeed(int loco, int step, bool noRamp) {
    if (!Remote()) {
        Locos->SetLocoSpeed(loco, step, true, noRamp);
    } else if (client_ != nullptr) {
        client_->SendLocoSpeed(loco, step & SpeedStepBits, noRamp);
    }
}

// The message carries the state of all functions at once, so the other bits are filled in from the
// local copy. With mask 0101 (binary), switching number 1 on sends 0111 and switching number 2 off
// sends 0001. The range test comes first because the number becomes a shift count.
void CommandFacade::RequestLocoFunction(int loco, int number, bool on, bool isOutputIndex) {
    if (!Remote()) {
        Locos->SetFunction(loco, on, number, isOutputIndex, false);
        return;
    }
    if (client_ == nullptr || number < 0 || number >= FunctionSlotCount) return;
    const uint32_t bit = 1u << number;
    const uint32_t mask = Locos->GetLocoFunctionMask(loco);
    client_->SendLocoFunctions(loco, on ? mask | bit : mask & ~bit);
}

void CommandFacade::RequestLocoDirection(int loco, int direction) {
    if (!Remote()) {
        Locos->VeranderLokRichting(loco, direction);
    } else if (client_ != nullptr) {
        client_->SendLocoDirection(loco, direction);
    }
}

// Bits 1 and 2 of `slipBits` go into working out the next position, so a value of 5 gives 2 there,
// while the message carries `slipBits` whole. The result is only as current as the local copy of
// the turnout.
void CommandFacade::RequestNextPosition(int n, bool ignoreOccupancy, bool startTrain,
                                        int slipBits) {
    if (!Remote()) {
        Turnouts->SwitchToNextPosition(n, ignoreOccupancy, startTrain, slipBits);
    } else if (client_ != nullptr) {
        // The server takes plain positions: the next one is worked out from the local copy.
        const int position = Turnouts->GetNextPosition(n, (slipBits >> 1) & 3);
        client_->SendSwitchPosition(n, position, ignoreOccupancy, slipBits);
    }
}

void CommandFacade::RequestTurnoutPosition(int n, int position) {
    if (!Remote()) {
        Turnouts->SetTurnoutPosition(n, position, false, false);
    } else if (client_ != nullptr) {
        // The false stands where RequestNextPosition passes its ignoreOccupancy, so this request
        // never asks to override occupancy.
        client_->SendSwitchPosition(n, position, false, 0);
    }
}

void CommandFacade::RequestTurnoutLock(int n, bool on) {
    if (!Remote()) {
        Turnouts->SetLocked(n, on);
    } else if (client_ != nullptr) {
        client_->SendSwitchBlock(n, on);
    }
}

// Locally the same SetLocked serves turnouts and signals; only the messages differ, a signal's
// lock going out as a flag token and a turnout's through SendSwitchBlock.
void CommandFacade::RequestSignalLock(int n, bool on) {
    if (!Remote()) {
        Turnouts->SetLocked(n, on);
    } else if (client_ != nullptr) {
        client_->SendSwitchFlag(n, on ? "[SSPE]" : "[SSPAU]");
    }
}

void CommandFacade::RequestAutoSignal(int n, bool on) {
    if (!Remote()) {
        Turnouts->SetAutoSignal(n, on);
    } else if (client_ != nullptr) {
        // SendSwitchFlag takes no on or off value, so the state has to be in the choice of token.
        client_->SendSwitchFlag(n, on ? "[SSB]" : "[NSSB]");
    }
}

void CommandFacade::RequestClearRouteRequest(int n) {
    if (!Remote()) {
        Turnouts->ClearRouteRequest(n);
    } else if (client_ != nullptr) {
        client_->SendSwitchFlag(n, "[NBAF]");
    }
}

void CommandFacade::RequestLevelCrossing(int n, int operation) {
    if (!Remote()) {
        Turnouts->OperateLevelCrossing(n, operation);
    } else if (client_ != nullptr) {
        client_->SendCrossingCommand(n, operation);
    }
}

// Serves two purposes: releaseMode 0 asks for a route, any other value releases one. The message
// carries releaseMode along, so over the network both go out in the same call. A result of 0 is
// also what a local release and a missing client give, so it does not tell these apart.
int CommandFacade::RequestRoute(int start, bool startIsKey, int goal, bool goalIsKey, bool shunting,
                                int releaseMode, bool departOnClear, int mode) {
    if (Remote()) {
        return client_ == nullptr
                   ? 0
                   : client_->SendRouteRequest(start, startIsKey, goal, goalIsKey, shunting,
                                               releaseMode, departOnClear, mode);
    }
    if (releaseMode == 0) {
        return Routes->RequestRoute(start, startIsKey, goal, goalIsKey, shunting, departOnClear,
                                    mode, true);
    }
    // A release is found by its two ends and the mode alone; shunting, departOnClear and mode play
    // no part in it.
    Routes->ReleaseByKey(start, startIsKey, goal, goalIsKey, releaseMode);
    return 0;
}

// Locally the result is 0 whatever was released, and `shunting` is used only in the message.
int CommandFacade::RequestRouteRelease(int goal, bool goalIsKey, bool shunting) {
    if (Remote()) {
        return client_ == nullptr ? 0 : client_->SendRouteRelease(goal, goalIsKey, shunting);
    }
    Routes->ReleaseToGoal(goal, goalIsKey);
    return 0;
}

void CommandFacade::RequestTrainNumber(int block, const std::string& text) {
    if (!Remote()) {
        Blocks->BewaarTreinnummer(block, text);
    } else if (client_ != nullptr) {
        client_->SendTrackTrain(block, text);
    }
}

// The local model has separate calls for occupied and free, while the message carries the flag
// itself.
void CommandFacade::RequestBlockOccupancy(int block, bool occupied) {
    if (Remote()) {
        if (client_ != nullptr) client_->SendTrackTaken(block, occupied);
    } else if (occupied) {
        Blocks->VerhoogMeld(block);
    } else {
        Blocks->VerlaagMeld(block, true);
    }
}

// Over the network true means only that the request was handed to the client; locally it is the
// answer of SetTrackLock itself. Any mode other than 0 is sent as true, so modes 1 and 2 look the
// same to the receiver.
bool CommandFacade::RequestTrackLock(int block, int mode) {
    if (!Remote()) return Blocks->SetTrackLock(block, mode);
    if (client_ == nullptr) return false;
    client_->SendTrackBlock(block, mode != 0);  // a toggle goes to the server as a lock
    return true;
}

void CommandFacade::RequestBlockDirection(int block, int direction) {
    if (!Remote()) {
        Blocks->SetDirection(block, direction);
        // Posted after the direction is set, so that whoever reads the block on this notice finds
        // the new value.
        PostBlockChanged(block);
    } else if (client_ != nullptr) {
        client_->SendTrackDirection(block, direction);
    }
}

void CommandFacade::RequestLineReversal(int block, int direction) {
    if (!Remote()) {
        Blocks->ReverseLineDirection(block, direction);
    } else if (client_ != nullptr) {
        // Shares its message with RequestBlockDirection, and the added 16 keeps the two apart:
        // direction 1 goes out as 17 here and as 1 there.
        client_->SendTrackDirection(block, direction + 16);
    }
}

void CommandFacade::RequestDroppedTrainNumber(int block, int number) {
    if (!Remote()) {
        Blocks->ZetTreinNummer(block, number, "FormDragDrop");
    } else if (client_ != nullptr) {
        client_->SendTrackTrainNumber(block, number);
    }
}

// The signal is set to 0 first, and that stands even when no block or loco is found for it. Block
// and loco are looked up in the local model in network mode too, and the loco's stop is a second,
// separate request.
void CommandFacade::RequestStopAtSignal(int signal) {
    RequestTurnoutPosition(signal, 0);
    const int block = Blocks->FindBlockOfSignal(signal);
    if (block == -1) return;
    const int loco = Blocks->GetLoco(block);
    if (loco != NoLoco) RequestLocoStop(loco);
}

void CommandFacade::RequestSwitchingTrack(int sensor, bool on) {
    if (!Remote()) {
        Sensors->SetManualState(sensor, on);
    } else if (client_ != nullptr) {
        client_->SendSensorState(sensor, on);
    }
}

// `local` is a plain function pointer, so the lambdas passed in cannot capture anything; that is
// why the element is handed to them as an argument.
void CommandFacade::SendOrApply(const char* token, int element, void (*local)(int element)) {
    if (!Remote()) {
        local(element);
    } else if (client_ != nullptr) {
        client_->SendSwitchFlag(element, token);
    }
}

void CommandFacade::RequestOverlapRelease(int signal) {
    SendOrApply("[DA]", signal, [](int n) { Routes->ReleaseOverlap(n); });
}

void CommandFacade::RequestCancelStoredRoute(int goal) {
    SendOrApply("[SLZ]", goal, [](int n) { Routes->CancelStoredRoute(n); });
}

void CommandFacade::RequestRouteIntoOccupiedTrack(int signal) {
    SendOrApply("[BES]", signal, [](int n) { Routes->StelRijwegInNaarBezetSpoor(n); });
}

void CommandFacade::RequestRouteWithBlockBypass(int start) {
    SendOrApply("[BLUM]", start, [](int n) { Routes->StelInMetBlockumgehung(n); });
}

void CommandFacade::RequestTurnoutRouteRelease(int turnout) {
    // Position 255 is none the route can need, so any locked route over the turnout goes.
    SendOrApply("[FHT]", turnout, [](int n) { Routes->OnTurnoutMoved(n, 3, 255); });
}

// Over the network one token tells whether routes are to be released as well, so a single message
// stands for the two local steps. Locally the turnout is reset before the routes over it are
// looked at.
void CommandFacade::RequestTurnoutReset(int n, bool releaseRoutes) {
    if (Remote()) {
        if (client_ != nullptr) client_->SendSwitchFlag(n, releaseRoutes ? "[RESET]" : "[BAW]");
        return;
    }
    Turnouts->ResetTurnout(n);
    // 255: moved by hand, so a route that needed the old position lets go.
    if (releaseRoutes) Routes->OnTurnoutMoved(n, 3, 255);
}

void CommandFacade::RequestBlockReset(int block) {
    if (!Remote()) {
        Blocks->ResetBlockState(block);
    } else if (client_ != nullptr) {
        client_->SendTrackFlag(block, "[RESET]");
    }
}

void CommandFacade::RequestTurnoutFault(int n, TurnoutFault fault, bool on) {
    if (Remote()) {
        if (client_ == nullptr) return;
        static constexpr std::array<std::array<const char*, 2>, 4> Tokens = {{
            {"[NGFS]", "[GFS]"},
            {"[NWLG]", "[WLG]"},
            {"[NWLB]", "[WLB]"},
            {"[NAUF]", "[AUF]"},
        }};
        // The fault's numeric value picks the row and `on` the column, off first. The rows must
        // therefore keep the order of TurnoutFault, and a new fault needs a row here as well as a
        // case below.
        client_->SendSwitchFlag(n, Tokens[static_cast<size_t>(fault)][on ? 1 : 0]);
        return;
    }
    switch (fault) {
        case TurnoutFault::TrackVacancy:
            Turnouts->SetTrackFault(n, on);
            break;
        case TurnoutFault::StraightPosition:
            Turnouts->SetStraightPositionFault(n, on);
            // A level crossing also gets its route status set to 0, both when the fault is set and
            // when it is cleared. Over the network only the token goes out, without this step.
            if (Turnouts->IsLevelCrossing(n)) Turnouts->SetRouteStatus(n, 0);
            break;
        case TurnoutFault::DivergingPosition:
            Turnouts->SetDivergingPositionFault(n, on);
            break;
        case TurnoutFault::Trailed:
            Turnouts->SetTrailed(n, on);
            break;
    }
}

// Uses the same tokens as the first row in RequestTurnoutFault, but sends them with SendTrackFlag
// because the number is a block's and not a turnout's.
void CommandFacade::RequestBlockTrackFault(int block, bool on) {
    if (!Remote()) {
        Blocks->SetTrackFault(block, on);
    } else if (client_ != nullptr) {
        client_->SendTrackFlag(block, on ? "[GFS]" : "[NGFS]");
    }
}
