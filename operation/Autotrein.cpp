#include "operation/Autotrein.h"

#include <cstdlib>
#include <ctime>

#include "model/Blok.h"
#include "model/Opties.h"
#include "platform/BinaryFile.h"

TAutoTrein* AutoTrains = nullptr;

TAutoTrein::TAutoTrein(std::function<int64_t()> clock) : clock_(std::move(clock)) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

int TAutoTrein::RandomBelow(int n) {
    return n > 0 ? std::rand() % n : 0;
}

void TAutoTrein::ResetBlocks(bool restore) {
    const int64_t now = clock_();
    for (int block = 0; block < BlockCount; ++block) {
        AutoTrainBlockRecord& record = records_[block];
        if (!restore) {
            record.State = AUTO_IDLE;
            record.ReverseAtHalfTime = 0;
        }
        const int minimum = blocks_ ? blocks_->GetMinDwellTime(block) : 0;
        const int maximum = blocks_ ? blocks_->GetMaxDwellTime(block) : 0;
        record.DueTime = now + int64_t{RandomBelow(maximum - minimum) + minimum} * 1000;
    }
    if (!restore) AutomaticMode = 0;
    ReverseChance = Options.ReversingProbability;
}

const AutoTrainBlockRecord* TAutoTrein::GetBlockRecord(int block) const {
    return block >= 0 && block < BlockCount ? &records_[block] : nullptr;
}

CommitStep TAutoTrein::StageRunState(BinaryReader& in, int version) {
    uint8_t mode = 0;
    if (!in.Read(mode)) return {};
    if (version < BlockStateVersion) return [this, mode] { AutomaticMode = mode; };
    std::array<std::array<uint8_t, 2>, BlockCount> read;
    for (int block = 0; block < BlockCount; ++block) {
        in.MarkRecord(block);
        auto& [state, reverse] = read[block];
        if (!in.Read(state) || !in.Read(reverse)) return {};
        if (state >= AutoTrainStateCount) {
            in.Fail();
            return {};
        }
    }
    in.MarkRecord(-1);
    return [this, mode, read] {
        AutomaticMode = mode;
        for (int block = 0; block < BlockCount; ++block) {
            records_[block].State = read[block][0];
            records_[block].ReverseAtHalfTime = read[block][1];
        }
    };
}

void TAutoTrein::WriteRunState(BinaryWriter& out) const {
    out.Write(AutomaticMode.Load());
    for (const AutoTrainBlockRecord& record : records_) {
        out.Write(record.State.Load());
        out.Write(record.ReverseAtHalfTime.Load());
    }
}
