// A timetable row: its text form and its execution.

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "model/Log.h"
#include "operation/Dienstregeling.h"
#include "model/MessageBoxes.h"

namespace {

// The speeds that LLS and LHS hand to SetBlockSpeed.
constexpr int SlowBlockKmh = 30;
constexpr int FastBlockKmh = 120;
constexpr int ReverseWaitMs = 3000;
constexpr int ToggleDirection = 99;
constexpr int HighestBvkSpeed = 127;
constexpr int HighestAslLoco = 80;
// Index of "G" in TimetableKeywords; "G", "R", "L", "V" follow it.
constexpr int FirstPositionWord = 12;

// Only the first text is raised to capitals, so the second must already be in capitals. Both must
// end together: a mere prefix does not match.
bool SameIgnoringCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
    }
    return i == a.size() && b[i] == '\0';
}

// Reads the line from left to right; each read skips the blanks before it.
class RowReader {
  public:
    explicit RowReader(const std::string& text) : text_(text) {}

    void SkipBlanks() {
        while (at_ < text_.size() && text_[at_] == ' ')
            ++at_;
    }
    bool AtEnd() const { return at_ >= text_.size(); }
    bool AtDigit() const {
        return !AtEnd() && std::isdigit(static_cast<unsigned char>(text_[at_]));
    }
    // Stops at the first character that is no digit, so "12:30" gives 12 and leaves the colon. The
    // limit keeps the value far from overflow: 100000 passes, 100001 is refused.
    bool Number(int& value) {
        SkipBlanks();
        if (!AtDigit()) return false;
        value = 0;
        while (AtDigit()) {
            value = value * 10 + (text_[at_] - '0');
            if (value > 100000) return false;
            ++at_;
        }
        return true;
    }
    // The characters up to the next blank.
    std::string Word() {
        SkipBlanks();
        const size_t begin = at_;
        while (!AtEnd() && text_[at_] != ' ')
            ++at_;
        return text_.substr(begin, at_ - begin);
    }
    // Moves past the first of the characters; false when none follows.
    bool PastOneOf(const char* characters) {
        // Whatever stands before the character is skipped as well, so "7 :15" reads like "7:15".
        while (!AtEnd() && std::strchr(characters, text_[at_]) == nullptr)
            ++at_;
        if (AtEnd()) return false;
        ++at_;
        return true;
    }
    // The next three characters name a command; the empty command only ends a line.
    int Command() {
        if (AtEnd()) return TT_EMPTY;
        const std::string word = text_.substr(at_, 3);
        // No blank is needed after the keyword: "BVK12" reads as BVK with 12. An unknown word
        // gives -1 and leaves the position where it was.
        for (int type = TT_BVK; type < TimetableCommandCount; ++type) {
            if (SameIgnoringCase(word, TimetableKeywords[type])) {
                at_ += 3;
                return type;
            }
        }
        return -1;
    }

  private:
    // A reference, not a copy: the text must outlive the reader.
    const std::string& text_;
    size_t at_ = 0;
};

// Rows store single bytes, so higher bits are dropped: 299 becomes 43.
uint8_t LowByte(int value) {
    return static_cast<uint8_t>(value & 0xFF);
}

// The arguments of a command; false when they do not fit it.
bool ParseArguments(int type, RowReader& in, TABELREGEL& row, int& n) {
    int m = 0;
    // These values remain for commands that take no number or parameter.
    row.Number = 255;
    row.Parameter = TABELREGEL::NoParameter;
    switch (type) {
        case TT_BVK:
            if (!in.Number(n)) return false;
            row.Number = LowByte(n - 1);
            // The speed is optional. Left out, the parameter stays NoParameter and the row only
            // waits for the train; a typed 0 is different and makes the train stop.
            if (in.Number(m)) {
                if (m > HighestBvkSpeed) return false;
                row.Parameter = LowByte(m);
            }
            return true;
        case TT_STR: {
            if (!in.Number(n)) return false;
            const std::string word = in.Word();
            if (!SameIgnoringCase(word, TimetableKeywords[16]) &&
                !SameIgnoringCase(word, TimetableKeywords[17]))
                return false;
            row.Number = LowByte(n - 1);
            // Word 17 is stored as 1, word 16 as 0; voerUit and FormatRow test for 1.
            row.Parameter = SameIgnoringCase(word, TimetableKeywords[17]) ? 1 : 0;
            return true;
        }
        case TT_WSL: {
            if (!in.Number(n)) return false;
            const std::string word = in.Word();
            // The place of the word in the list is the stored position: "G" 0, "R" 1, "L" 2, "V"
            // 3.
            for (int position = 0; position < 4; ++position) {
                if (SameIgnoringCase(word, TimetableKeywords[FirstPositionWord + position])) {
                    row.Number = LowByte(n - 1);
                    row.Parameter = LowByte(position);
                    return true;
                }
            }
            return false;
        }
        case TT_ASL:
            // The loco is typed from 1 and stored from 0, so the highest, 80, becomes 79.
            if (!in.Number(n) || !in.Number(m) || m > HighestAslLoco) return false;
            row.Number = LowByte(n - 1);
            row.Parameter = LowByte(m - 1);
            return true;
        case TT_PSE:
        case TT_LOK:
            if (!in.Number(n)) return false;
            // Stored as typed, not less one: here it is an amount, the seconds of PSE or the speed
            // of LOK, rather than an index.
            row.Number = LowByte(n);
            return true;
        case TT_BZT:
            if (!in.Number(n)) return false;
            row.Number = LowByte(n - 1);
            return true;
        case TT_FCN:
            if (!in.Number(n) || !in.Number(m)) return false;
            row.Number = LowByte(n - 1);
            row.Parameter = LowByte(m);
            return true;
        default:  // KER, LLS, LHS: the rest of the line is a remark
            return true;
    }
}

bool WaitIsOver(int32_t deadline, int64_t now) {
    return static_cast<int32_t>(static_cast<int32_t>(now) - deadline) >= 0;
}

// A pause: begun at the first call, done once the layout time reaches its end.
bool Wait(int32_t& waitDeadline, int milliseconds, int64_t now) {
    // The caller keeps the deadline between calls. At time 20000 a pause of 5000 sets 25000 and
    // returns false; calls from 25000 on return true. The first call never finishes, even for a
    // pause of 0.
    if (waitDeadline == 0) {
        // 0 means no wait; a deadline that falls on it is taken a millisecond later.
        waitDeadline = static_cast<int32_t>(now + milliseconds);
        if (waitDeadline == 0) waitDeadline = 1;
        return false;
    }
    if (!WaitIsOver(waitDeadline, now)) return false;
    // Back to "no wait", or the next pause would take this old deadline for its own and end at
    // once.
    waitDeadline = 0;
    return true;
}

}  // namespace

// Writes the row so that ParseRow can read it back. A row without a time gets six blanks, the
// width of "12:30 ", which keeps the commands in one column.
std::string TABELREGEL::FormatRow() const {
    std::string text = Time == NoTime ? std::string(6, ' ')
                                      : FormatText("%02d:%02d ", Time / 60, Time % 60);
    if (Type <= TT_EMPTY || Type >= TimetableCommandCount) return text;
    const char* keyword = TimetableKeywords[Type];
    // Indexes are shown from 1; PSE and LOK below print Number itself, matching how it was parsed.
    const int n = Number + 1;
    switch (Type) {
        case TT_BVK:
            return text + (Parameter == NoParameter ? FormatText("%s %3d", keyword, n)
                                                    : FormatText("%s %3d %2d", keyword, n,
                                                                 int{Parameter}));
        case TT_STR:
            return text +
                   FormatText("%s %3d %s", keyword, n, TimetableKeywords[Parameter == 1 ? 17 : 16]);
        // The mask holds the word index within the four positions, whatever the parameter
        // contains.
        case TT_WSL:
            return text + FormatText("%s %3d %s", keyword, n,
                                     TimetableKeywords[FirstPositionWord + (Parameter & 3)]);
        case TT_ASL:
            return text + FormatText("%s %3d %2d", keyword, n, Parameter + 1);
        case TT_PSE:
        case TT_LOK:
            return text + FormatText("%s %3d", keyword, int{Number});
        case TT_BZT:
            return text + FormatText("%s %3d", keyword, n);
        case TT_FCN:
            return text + FormatText("%s %3d %2d", keyword, n, int{Parameter});
        default:
            return text + keyword;
    }
}

// The row is emptied first and filled only after the whole line has been accepted, so refused text
// leaves an empty row, never a half-read one.
bool TABELREGEL::ParseRow(const std::string& text, int* typedNumber) {
    *this = TABELREGEL{};
    RowReader in(text);
    in.SkipBlanks();
    int16_t time = NoTime;
    if (in.AtDigit()) {
        int hours = 0;
        int minutes = 0;
        if (!in.Number(hours) || !in.PastOneOf(":.") || !in.Number(minutes) || hours > 23 ||
            minutes > 59)
            return false;
        // Minutes since midnight as typed: 7:45 becomes 465.
        time = static_cast<int16_t>(hours * 60 + minutes);
        // Exactly one blank stands between the time and the command.
        in.PastOneOf(" ");
    }
    const int type = in.Command();
    if (type < 0) return false;
    TABELREGEL row;
    row.Time = time;
    row.Type = static_cast<int16_t>(type);
    int n = 0;
    if (type != TT_EMPTY && !ParseArguments(type, in, row, n)) return false;
    *this = row;
    // The number goes out uncut, because the row keeps only its low byte and a caller could not
    // tell from it that 300 was typed.
    if (typedNumber != nullptr) *typedNumber = n;
    return true;
}

// True means the row is finished, false that it must be called again. The row itself does not
// change: what lasts between calls is in waitDeadline and stoppedInBlock, which the caller keeps.
bool TABELREGEL::voerUit(int minutesSinceStart, int loco, int32_t& waitDeadline,
                         uint8_t& stoppedInBlock, const TimetableNeighbours& stores) const {
    // A row without a time is due at once.
    if (Time != NoTime && Time > minutesSinceStart) return false;
    TimetableBlocksInterface* blocks = stores.blocks;
    TimetableDrivingInterface* locos = stores.locos;
    const int64_t now = stores.layoutTime ? stores.layoutTime() : 0;
    switch (Type) {
        case TT_EMPTY:
            return true;
        case TT_BVK:
            // Nothing happens until this loco occupies the block. Clearing the mark makes a later
            // arrival start a stop from the beginning.
            if (!blocks || blocks->GetLoco(Number) != loco || !blocks->IsOccupied(Number)) {
                stoppedInBlock = 0;
                return false;
            }
            if (Parameter == NoParameter) return true;
            if (Parameter == 0) {
                // A stop takes several calls: the first holds the train and sets the mark so that
                // the hold is given once, later ones wait until the train stands waiting for the
                // signal.
                if (stoppedInBlock == 0) {
                    blocks->HoldTrain(Number);
                    stoppedInBlock = 1;
                    Logger.LogPrint(LOG_FPL, "Dienstrg trein stopt in baanvak %d", Number + 1);
                    return false;
                }
                if (!blocks->IsWaitingForSignal(Number)) return false;
                stoppedInBlock = 0;
                return true;
            }
            if (!locos) return false;
            locos->SetRequestedSpeedKmh(loco, Parameter);
            blocks->AllowDeparture(Number);
            return true;
        case TT_STR:
            // A route that cannot be set yet gives false, so the row is tried again at the next
            // call.
            return stores.routes &&
                   stores.routes->SetRouteByIndex(Number, Parameter == 1, "TABELREGEL::voerUit");
        case TT_WSL:
            return stores.turnouts && stores.turnouts->SetPositionIfFree(Number, Parameter);
        case TT_ASL:
            // Waits for the loco named in the row, which may be another than the one this
            // timetable drives.
            return blocks && blocks->GetLoco(Number) == Parameter && blocks->IsOccupied(Number);
        case TT_PSE:
            return Wait(waitDeadline, Number * 1000, now);
        case TT_KER:
            if (!locos) return false;
            // Must come before Wait, which sets the deadline: only the first call finds 0, so the
            // direction changes once and not at each call during the three seconds.
            if (waitDeadline == 0) locos->VeranderLokRichting(loco, ToggleDirection);
            return Wait(waitDeadline, ReverseWaitMs, now);
        case TT_LOK:
            if (!locos) return false;
            locos->SetLocoSpeed(loco, Number);
            return true;
        case TT_BZT:
            return blocks && blocks->IsOccupied(Number);
        case TT_FCN:
            if (!locos) return false;
            // The mask goes to the row's own Number, not to the loco passed in.
            locos->SetFunctionMask(Number, Parameter);
            return true;
        case TT_LLS:
        case TT_LHS:
            if (!locos) return false;
            locos->SetBlockSpeed(loco, Type == TT_LLS ? SlowBlockKmh : FastBlockKmh);
            return true;
        // Remarks and unknown types count as done, so they do not hold up the timetable.
        default:
            return true;
    }
}
