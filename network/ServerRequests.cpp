// The server's side of the requests: every SET is checked whole before anything changes, then
// applied to the layout owner's stores and answered with its code; every GET is answered from
// the stores.

#include <array>
#include <optional>

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Log.h"
#include "model/Meld.h"
#include "model/Notifications.h"
#include "model/Rijweg.h"
#include "model/Wissel.h"
#include "network/NetworkServer.h"
#include "network/NetworkTextProtocol.h"
#include "operation/Klok.h"
#include "operation/Lok.h"
#include "operation/Treinen.h"

using namespace NetworkText;

namespace {

// The count itself is refused: for 250 the last valid index is 249.
bool InRange(int value, int count) { return value >= 0 && value < count; }

// Equal sizes turn the comparison of beginnings into a full match, still in any case: "[gfs]" is
// "[GFS]", while "[GFS2]" is not.
bool TokenIs(const Field& field, std::string_view token) {
    return field.key.empty() && field.value.size() == token.size() && NameIs(field.value, token);
}

// --- lok ---

int SetLoco(const Parsed& message) {
    // The fields are walked twice: the first pass refuses bad values before anything changes, the
    // second applies them in the message's order. "dir[1] speed[200]" therefore returns OutOfRange
    // with the direction untouched.
    const int loco = ReadInt16(message.index);
    if (!InRange(loco, LocoRange)) return OutOfRange;
    bool any = false;
    for (const Field& field : message.fields) {
        if (NameIs(field.key, "dir")) {
            const int d = ReadInt16(field.value);
            // 99 is accepted beside 0 and 1 and reaches VeranderLokRichting unchanged.
            if (d != 0 && d != 1 && d != 99) return OutOfRange;
            any = true;
        } else if (NameIs(field.key, "speed")) {
            // 0 to 127, the same seven bits that ReplyLocoOf reports as the speed.
            if (!InRange(ReadInt16(field.value), 128)) return OutOfRange;
            any = true;
        } else if (NameIs(field.key, "function")) {
            // No range to check: any pattern of the 32 bits is a valid mask.
            any = true;
        }
    }
    // mass is no command in itself, so a message with nothing but "mass[no]" ends here, as does
    // one with unknown keys alone.
    if (!any) return Malformed;
    // Looked up before the second pass, because SetLocoSpeed needs it and the client sends it
    // behind the speed.
    const Field* mass = FindField(message, "mass");
    const bool immediate = mass != nullptr && NameIs(mass->value, "no");
    for (const Field& field : message.fields) {
        if (NameIs(field.key, "dir")) {
            Locos->VeranderLokRichting(loco, ReadInt16(field.value));
        } else if (NameIs(field.key, "speed")) {
            Locos->SetLocoSpeed(loco, ReadInt16(field.value), true, immediate);
        } else if (NameIs(field.key, "function")) {
            // The cast undoes N32: "-1" becomes 0xFFFFFFFF, a mask with all bits set.
            Locos->SetFunctionMask(loco, static_cast<uint32_t>(ReadInt32(field.value)));
        }
    }
    return Done;
}

// --- switch: the operator's commands that have no field of their own ---

struct SwitchToken {
    std::string_view token;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*apply)(int n);
};

void SetStraightFault(int n, bool on) {
    Turnouts->SetStraightPositionFault(n, on);
    // A level crossing whose barriers are reported faulty loses its route marking.
    if (Turnouts->IsLevelCrossing(n)) Turnouts->SetRouteStatus(n, 0);
}

// SetSwitch has checked the range of n before a row runs. FindSwitchToken compares whole tokens,
// so the order of the rows is free. The array size has to be raised with an added row, or the
// table does not compile.
const std::array<SwitchToken, 20> SwitchTokens = {{
    {"[NBAF]", [](int n) { Turnouts->ClearRouteRequest(n); }},
    {"[SSB]", [](int n) { Turnouts->SetAutoSignal(n, true); }},
    {"[NSSB]", [](int n) { Turnouts->SetAutoSignal(n, false); }},
    {"[SSPE]", [](int n) { Turnouts->SetLocked(n, true); }},
    {"[SSPAU]", [](int n) { Turnouts->SetLocked(n, false); }},
    {"[DA]", [](int n) { Routes->ReleaseOverlap(n); }},
    {"[SLZ]", [](int n) { Routes->CancelStoredRoute(n); }},
    {"[BES]", [](int n) { Routes->StelRijwegInNaarBezetSpoor(n); }},
    {"[BLUM]", [](int n) { Routes->StelInMetBlockumgehung(n); }},
    // Position 255 is none a route can need, so any locked route over the turnout goes.
    {"[FHT]", [](int n) { Routes->OnTurnoutMoved(n, 3, 255); }},
    {"[BAW]", [](int n) { Turnouts->ResetTurnout(n); }},
    {"[RESET]",
     [](int n) {
         // Does the work of [BAW] and then that of [FHT].
         Turnouts->ResetTurnout(n);
         Routes->OnTurnoutMoved(n, 3, 255);
     }},
    {"[GFS]", [](int n) { Turnouts->SetTrackFault(n, true); }},
    {"[NGFS]", [](int n) { Turnouts->SetTrackFault(n, false); }},
    {"[WLG]", [](int n) { SetStraightFault(n, true); }},
    {"[NWLG]", [](int n) { SetStraightFault(n, false); }},
    {"[WLB]", [](int n) { Turnouts->SetDivergingPositionFault(n, true); }},
    {"[NWLB]", [](int n) { Turnouts->SetDivergingPositionFault(n, false); }},
    {"[AUF]", [](int n) { Turnouts->SetTrailed(n, true); }},
    {"[NAUF]", [](int n) { Turnouts->SetTrailed(n, false); }},
}};

// The pointer leads into the constant table, so SetSwitch can hold it until its checks are done.
// An unknown token gives null.
const SwitchToken* FindSwitchToken(const Field& field) {
    for (const SwitchToken& entry : SwitchTokens) {
        if (TokenIs(field, entry.token)) return &entry;
    }
    return nullptr;
}

int SetSwitch(const Parsed& message) {
    const int n = ReadInt16(message.index);
    if (!InRange(n, TurnoutRange)) return OutOfRange;
    // optional tells a missing field from the value 0, which is valid for both. If a field is
    // repeated, the last one counts.
    std::optional<int> position;
    std::optional<bool> block;
    bool force = false;
    bool lock = false;
    std::vector<const SwitchToken*> tokens;
    for (const Field& field : message.fields) {
        if (field.key.empty()) {
            const SwitchToken* token = FindSwitchToken(field);
            // One unknown token refuses the whole message, and the tokens collected before it are
            // not applied. A field with an unknown key is passed over instead.
            if (token == nullptr) return Malformed;
            tokens.push_back(token);
        } else if (NameIs(field.key, "position")) {
            position = ReadInt16(field.value);
            // Allows 0 to 254. 255 stays out, as [FHT] uses it for a position that no route needs.
            if (!InRange(*position, 255)) return OutOfRange;
        } else if (NameIs(field.key, "force")) {
            force = ReadInt16(field.value) != 0;
        } else if (NameIs(field.key, "lock")) {
            lock = ReadInt16(field.value) != 0;
        } else if (NameIs(field.key, "block")) {
            block = ReadInt16(field.value) != 0;
        }
    }
    // force and lock merely qualify a position, so "lock[1]" alone is Malformed.
    if (tokens.empty() && !position && !block) return Malformed;
    // Tokens run ahead of the fields: "position[1] block[1] [BAW]" calls ResetTurnout, then
    // SetTurnoutPosition, then SetLocked.
    for (const SwitchToken* token : tokens) token->apply(n);
    // The position first, then the lock, whatever their order in the message.
    if (position) Turnouts->SetTurnoutPosition(n, *position, lock, force);
    // The message's block field sets this lock; its lock field went to SetTurnoutPosition above.
    if (block) Turnouts->SetLocked(n, *block);
    return Done;
}

int SetCrossing(const Parsed& message) {
    // Crossings are numbered among the turnouts, hence the turnout range and store.
    const int n = ReadInt16(message.index);
    if (!InRange(n, TurnoutRange)) return OutOfRange;
    const Field* command = FindField(message, "command");
    if (command == nullptr) return Malformed;
    const int c = ReadInt16(command->value);
    // The commands 1 to 5 go to OperateLevelCrossing unchanged; a value that is not a number reads
    // as 0 and is refused.
    if (c < 1 || c > 5) return OutOfRange;
    Turnouts->OperateLevelCrossing(n, c);
    return Done;
}

// --- route ---

int SetRouteRequest(const Parsed& message) {
    // The eight fields of a request in their order; the first button is the start's.
    static constexpr std::array<std::string_view, 8> Keys = {"from", "button", "to", "button",
                                                             "shunt", "free", "depart", "sbb"};
    // A field fills the first empty slot with its key. The first "button" goes to slot 1; for the
    // second, slot 1 is taken and the search runs on to slot 3. Apart from these two, the order of
    // the fields in the message does not matter.
    std::array<std::optional<int>, 8> values;
    for (const Field& field : message.fields) {
        for (std::size_t i = 0; i < Keys.size(); ++i) {
            // The sizes are compared as well, since NameIs alone would let a longer key that
            // begins with "to" fill the slot of "to".
            if (!values[i] && !field.key.empty() && field.key.size() == Keys[i].size() &&
                NameIs(field.key, Keys[i])) {
                values[i] = ReadInt16(field.value);
                break;
            }
        }
    }
    for (const auto& value : values) {
        // All eight fields are required. A field sent as 0 counts as present, which is why the
        // slots are optional values rather than zeros.
        if (!value) return Malformed;
    }
    const int from = *values[0], to = *values[2], free = *values[5];
    const bool fromKey = *values[1] != 0, toKey = *values[3] != 0, shunt = *values[4] != 0;
    // from may be -1, to may not. free is 0 to ask for a route and 1 or 2 to release one.
    if (!InRange(to, TurnoutRange) || (from != -1 && !InRange(from, TurnoutRange)) || free < 0 ||
        free > 2)
        return OutOfRange;
    // Without a start, a release goes by the goal alone. This test has to come before the next
    // one, which refuses the remaining requests without a start.
    if (from == -1 && free > 0) {
        Routes->ReleaseToGoal(to, toKey);
        return Done;
    }
    if (from == -1) return OutOfRange;
    // From here on both ends are valid indexes. With free at 0 the result of RequestRoute becomes
    // the answer's code, so a refusal reaches the client as its own number.
    if (free != 0) {
        Routes->ReleaseByKey(from, fromKey, to, toKey, free);
        return Done;
    }
    // A refusal is the client's to show: the server's operator sees no box for it.
    return Routes->RequestRoute(from, fromKey, to, toKey, shunt, *values[6] != 0, *values[7],
                                false);
}

int SetRoute(const Parsed& message) {
    const int n = ReadInt16(message.index);
    // Must come before the range check, which would refuse -1.
    if (n == -1) return SetRouteRequest(message);
    if (!InRange(n, RouteRange)) return OutOfRange;
    RouteRecord* route = Routes->GetRoute(n);
    // A number within the range may still have no record or one not in use; both are answered like
    // a bad index.
    if (route == nullptr || route->InUse == 0) return OutOfRange;
    const Field* on = FindField(message, "on");
    const Field* lock = FindField(message, "lock");
    const Field* clear = FindField(message, "clear");
    // Presence decides here, not the value: "on[0]" passes, does nothing below and is answered
    // with Done.
    if (on == nullptr && lock == nullptr && clear == nullptr) return Malformed;
    // The steps run in the order on, lock, clear, whatever the order in the message, so one
    // message can throw the turnouts and then lock the route.
    if (on != nullptr && ReadInt16(on->value) != 0) Routes->ThrowTurnouts(*route);
    // Unlike on and clear, lock acts on both values: non-zero locks the route, 0 releases it.
    if (lock != nullptr) {
        if (ReadInt16(lock->value) != 0) {
            Routes->LockRoute(*route, false, false);
        } else {
            Routes->ReleaseRoute(*route, true);
        }
    }
    if (clear != nullptr && ReadInt16(clear->value) != 0) Routes->AdvanceRoute(*route);
    return Done;
}

// --- track ---

int CheckTrackField(const Field& field) {
    // Done means that the field may be applied. SetTrack calls this for all known fields before
    // ApplyTrackField changes the first one.
    if (field.key.empty()) {
        return TokenIs(field, "[RESET]") || TokenIs(field, "[GFS]") || TokenIs(field, "[NGFS]")
                   ? Done
                   : Malformed;
    }
    if (NameIs(field.key, "block")) {
        const int mode = ReadInt16(field.value);
        // 99 is accepted beside 0 and 1, and SetTrackLock receives the number as it is.
        return mode == 0 || mode == 1 || mode == 99 ? Done : OutOfRange;
    }
    if (NameIs(field.key, "dir")) {
        const int d = ReadInt16(field.value);
        // Two groups share the field: 0 to 2 set a direction, and 16 to 18 carry the same three
        // values with 16 added for ReverseLineDirection.
        return InRange(d, 3) || (d >= 16 && d <= 18) ? Done : OutOfRange;
    }
    if (NameIs(field.key, "number")) {
        // -1 is the lowest number accepted; ReadInt16 sets the upper limit at 32767.
        return ReadInt16(field.value) >= -1 ? Done : OutOfRange;
    }
    if (NameIs(field.key, "train")) {
        // Parse lets control characters through, so they are caught here. A comma is allowed, as
        // the check for a train name is not asked for.
        return IsSafeText(field.value) ? Done : Malformed;
    }
    // SetTrack filters with IsTrackKey, so of its fields just taken gets here; any number is valid
    // for it, zero or not.
    return Done;
}

// Relies on CheckTrackField having accepted the field and does not test values again.
void ApplyTrackField(int n, const Field& field) {
    if (TokenIs(field, "[RESET]")) {
        Blocks->ResetBlockState(n);
    } else if (TokenIs(field, "[GFS]") || TokenIs(field, "[NGFS]")) {
        // Both tokens share one call: [GFS] passes true, [NGFS] false.
        Blocks->SetTrackFault(n, TokenIs(field, "[GFS]"));
    } else if (NameIs(field.key, "train")) {
        Blocks->BewaarTreinnummer(n, field.value);
    } else if (NameIs(field.key, "taken")) {
        if (ReadInt16(field.value) != 0) {
            Blocks->VerhoogMeld(n);
        } else {
            Blocks->VerlaagMeld(n, false);
        }
    } else if (NameIs(field.key, "block")) {
        Blocks->SetTrackLock(n, ReadInt16(field.value));
    } else if (NameIs(field.key, "dir")) {
        const int d = ReadInt16(field.value);
        // 17 gives 17 % 16 = 1 for ReverseLineDirection, while 1 itself goes to SetDirection.
        if (d >= 16) {
            Blocks->ReverseLineDirection(n, d % 16);
        } else {
            Blocks->SetDirection(n, d);
            // The change is posted after SetDirection, so that the new direction is set before the
            // notice goes out.
            PostBlockChanged(n);
        }
    } else if (NameIs(field.key, "number")) {
        Blocks->ZetTreinNummer(n, ReadInt16(field.value), "Netzwerk");
    }
}

bool IsTrackKey(const Field& field) {
    static constexpr std::array<std::string_view, 5> Keys = {"train", "taken", "block", "dir",
                                                             "number"};
    // Bare tokens count as known so that CheckTrackField sees them and refuses a wrong one. An
    // unknown key is skipped without an error.
    if (field.key.empty()) return true;
    for (std::string_view key : Keys) {
        if (NameIs(field.key, key)) return true;
    }
    return false;
}

// "dir[1] block[5]" returns OutOfRange for the block and leaves the direction as it was, because
// the second loop starts after the first has accepted all fields.
int SetTrack(const Parsed& message) {
    const int n = ReadInt16(message.index);
    if (!InRange(n, BlockRange)) return OutOfRange;
    bool any = false;
    for (const Field& field : message.fields) {
        if (!IsTrackKey(field)) continue;
        if (const int code = CheckTrackField(field); code != Done) return code;
        any = true;
    }
    if (!any) return Malformed;
    for (const Field& field : message.fields) {
        if (IsTrackKey(field)) ApplyTrackField(n, field);
    }
    return Done;
}

int SetSensor(const Parsed& message) {
    const int n = ReadInt16(message.index);
    if (!InRange(n, SensorRange)) return OutOfRange;
    const Field* on = FindField(message, "on");
    // The field must be there, since its absence could not be told from "on[0]", which clears the
    // sensor.
    if (on == nullptr) return Malformed;
    Sensors->SetManualState(n, ReadInt16(on->value) != 0);
    return Done;
}

int SetTrain(const Parsed& message) {
    const int n = ReadInt16(message.index);
    if (!InRange(n, TrainRange)) return OutOfRange;
    // Guards the call of front() below, which is undefined on an empty vector.
    if (message.fields.empty()) return Malformed;
    // The text is taken from the first field without looking at its key. ParseTrainText decides
    // whether it can be read, and its false becomes Malformed.
    return Trains->ParseTrainText(n, message.fields.front().value) ? Done : Malformed;
}

// --- GET ---

std::string ReplyLocoOf(int loco) {
    // The caller has checked the range of loco.
    LocoReply reply;
    reply.loco = loco;
    reply.name = Locos->GetLocoName(loco);
    reply.speedSteps = Locos->MaxSpeedStep(loco);
    reply.picture = Locos->GetPicturePath(loco);
    // Speed and direction are taken from one reading, so they belong together. The low seven bits
    // are the speed and bit 7 the direction: 0xA8 gives speed 40 and direction 1.
    const int target = Locos->GetLocoTargetSpeed(loco);
    reply.speed = target & 0x7F;
    reply.direction = (target & 0x80) != 0 ? 1 : 0;
    reply.functions = Locos->GetLocoFunctionMask(loco);
    reply.f0Name = Locos->GetF0Name(loco);
    for (int slot = 1; slot <= 8; ++slot) {
        reply.functionTypes[slot - 1] = Locos->GetFunctionType(loco, slot);
    }
    return ReplyLoco(reply);
}

std::string ReplyRouteOf(int n) {
    const RouteRecord* route = Routes->GetRoute(n);
    // Unlike SetRoute, this refuses a missing record but does not look at InUse.
    if (route == nullptr) return ServerError(OutOfRange);
    RouteRecord copy = *route;  // the check may mark what it looked at
    const int free = Routes->CheckRoute(copy, true, false);
    // IsRouteSignalled gets the stored record, not the copy handed to CheckRoute.
    return ReplyRoute(n, free, Routes->IsRouteSignalled(route) ? 1 : 0);
}

}  // namespace

// Takes one frame without its terminator and returns the answer to send, or an empty string when
// there is none. A SET is passed to the function for its object, whose code goes into an ERROR
// frame, with 0 for success. A GET is answered with a REPLY frame, apart from time, or with an
// error code.
std::string NetworkServer::ProcessRequest(std::string_view frame) {
    // The log's %s needs a closing NUL, which a view does not promise.
    const std::string text(frame);
    Logger.LogPrint(LOG_NETW, "WinSock ProcessRequest: %s", text.c_str());
    Parsed message;
    if (!Parse(frame, message)) {
        ++droppedFrames_;
        Logger.LogPrint(LOG_NETW, "Netzwerkserver: Meldung verworfen: %s", text.c_str());
        // Parse keeps the verb it recognised even when it fails later. A broken SET is therefore
        // still answered, while other broken frames are counted and dropped.
        return message.verb == Verb::Set ? ServerError(Malformed) : std::string();
    }
    const std::string_view object = message.object;
    if (message.verb == Verb::Set) {
        // Stays in place when no name below matches, so an unknown object is still answered.
        int code = UnknownObject;
        if (NameIs(object, "state")) {
            // The word is compared exactly, unlike the names: "SET state[go]" is Malformed.
            const std::string value = message.hasIndex ? message.index : std::string();
            if (value == "GO") {
                // Start and stop are handed to RunOnGuiThread, and the code it returns goes into
                // the answer. The other objects are handled directly on the calling thread.
                code = RunOnGuiThread([this] {
                    return host_->StartOperationFromNetwork() ? Done : StartFailed;
                });
            } else if (value == "STOP") {
                code = RunOnGuiThread([this] {
                    host_->StopOperationFromNetwork();
                    return Done;
                });
            } else {
                code = Malformed;
            }
        } else if (NameIs(object, "lok")) {
            code = SetLoco(message);
        } else if (NameIs(object, "switch")) {
            code = SetSwitch(message);
        } else if (NameIs(object, "crossing")) {
            code = SetCrossing(message);
        } else if (NameIs(object, "route")) {
            code = SetRoute(message);
        } else if (NameIs(object, "track")) {
            code = SetTrack(message);
        } else if (NameIs(object, "sensor")) {
            code = SetSensor(message);
        } else if (NameIs(object, "train")) {
            code = SetTrain(message);
        }
        std::string answer = ServerError(code);
        // The answer ends in a NUL, at which %s stops, so the log shows the frame without it.
        Logger.LogPrint(LOG_NETW, "WinSock ProcessRequest Reply: %s", answer.c_str());
        return answer;
    }
    // REPLY, EVENT and ERROR frames are well formed but ask for nothing, so they get no answer.
    if (message.verb != Verb::Get) return {};

    if (NameIs(object, "state")) {
        // Without a host the state is reported as 0, like any mode other than GO.
        const bool go = host_ != nullptr && host_->GetOperatingMode() == OperatingMode::GO;
        return ReplyState(go ? 2 : 0);
    }
    if (NameIs(object, "time")) {
        // The time goes out through BroadcastClock, and the empty result keeps a second answer
        // from being sent.
        BroadcastClock(ModelClock->MinutesOfDay());
        return {};
    }
    // Every other GET is answered, also a refused one, so that the answers stay in order.
    const int n = ReadInt16(message.index);
    // The range is checked before a store is read, and a bad index gets OutOfRange.
    std::string answer;
    if (NameIs(object, "lok")) {
        answer = InRange(n, LocoRange) ? ReplyLocoOf(n) : ServerError(OutOfRange);
    } else if (NameIs(object, "switch")) {
        // The position is cut to its low byte. lock tells of a lock by a route, while block reads
        // back what a SET with block stores through SetLocked.
        answer = InRange(n, TurnoutRange)
                     ? ReplySwitch(n, Turnouts->GetPosition(n) & 0xFF, Turnouts->GetRouteStatus(n),
                                   Turnouts->IsRouteLocked(n) ? 1 : 0, Turnouts->IsLocked(n) ? 1 : 0,
                                   Turnouts->GetFaultFlags(n))
                     : ServerError(OutOfRange);
    } else if (NameIs(object, "track")) {
        answer = InRange(n, BlockRange)
                     ? ReplyTrack(n, Blocks->GetRouteStatus(n), Blocks->IsOccupied(n, false) ? 1 : 0,
                                  Blocks->GetTrainNumber(n), Blocks->GetDirection(n))
                     : ServerError(OutOfRange);
    } else if (NameIs(object, "route")) {
        answer = InRange(n, RouteRange) ? ReplyRouteOf(n) : ServerError(OutOfRange);
    } else if (NameIs(object, "train")) {
        answer = InRange(n, TrainRange) ? ReplyTrain(n, Trains->FormatTrainText(n))
                                        : ServerError(OutOfRange);
    } else {
        // An unknown object gets its own code, so a client can tell it from a bad index.
        answer = ServerError(UnknownObject);
    }
    Logger.LogPrint(LOG_NETW, "WinSock ProcessRequest Reply: %s", answer.c_str());
    return answer;
}
