/*
 * Keeps two flags per decoder address, one for each output, and answers from them which groups of
 * four are free. Rebuild has to run first, as GroupUsed, NextFreeGroup and GroupText read what it
 * filled in. Group starts count from 0, addresses from 1. SwitchSetting and Uses are static and do
 * not touch the table.
 */
#include "editors/ZoekenModel.h"

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/LayoutNumbers.h"
#include "model/Rijweg.h"
#include "model/TrackPlan.h"
#include "model/Wissel.h"
#include "operation/Station.h"

namespace {

constexpr int GroupSize = 4;
constexpr int SelectrixProtocol = 3;
constexpr int PositionsWithAddresses = 4;

}  // namespace

void ZoekenModel::Rebuild(const WISSELS& turnouts) {
    used_ = {};
    for (int n = 0; n < TurnoutCount; ++n) {
        if ((turnouts.GetRecord(n).Protocol & 0xFF) == SelectrixProtocol) continue;
        for (int p = 0; p < PositionsWithAddresses; ++p) {
            int address = 0;
            bool inverted = false;
            if (!turnouts.GetPositionAddress(n, p, address, inverted)) continue;
            if (address < 1 || address > AddressCount) continue;
            // Address 5 sets used_[4][1], or used_[4][0] when inverted; either one makes the
            // address used.
            used_[address - 1][inverted ? 0 : 1] = true;
        }
    }
}

bool ZoekenModel::IsUsed(int address) const {
    if (address < 1 || address > AddressCount) return false;
    return used_[address - 1][0] || used_[address - 1][1];
}

bool ZoekenModel::GroupUsed(int first) const {
    for (int a = first; a < first + GroupSize; ++a) {
        if (IsUsed(a + 1)) return true;
    }
    return false;
}

int ZoekenModel::NextFreeGroup(int first) const {
    // Steps of 4 modulo 1000 come back to `first` after 250 groups, which ends the loop for a
    // start from 0 to 999; 996 is followed by 0.
    int current = (first + GroupSize) % SearchedAddresses;
    while (GroupUsed(current) && current != first) current = (current + GroupSize) % SearchedAddresses;
    return current;
}

QString ZoekenModel::GroupText(int first) const {
    if (GroupUsed(first)) return QStringLiteral(" -- ");
    return QStringLiteral("%1 - %2").arg(first + 1, 3).arg(first + GroupSize, 3);
}

QString ZoekenModel::SwitchSetting(int address) {
    if (address < 1 || address > HighestSwitchAddress) return {};
    // Four base-3 digits, lowest first, each set one pair of switches: 0 the odd one, 1 the even
    // one, 2 neither. Address 1 gives 82 with the digits 1, 0, 0, 0, so switches 2, 3, 5 and 7;
    // addresses 1 to 4 share it.
    int code = (address - 1) / GroupSize + 82;
    QString setting;
    for (int k = 0; k < 4; ++k, code /= 3) {
        switch (code % 3) {
            case 0: setting += QStringLiteral("%1 - ").arg(2 * k + 1); break;
            case 1: setting += QStringLiteral("- %1 ").arg(2 * k + 2); break;
            default: setting += QStringLiteral("- - "); break;
        }
    }
    return setting;
}

QStringList ZoekenModel::Uses(int number) {
    if (number < 1 || number > TurnoutCount) return {};
    const int n = number - 1;
    const auto line = [](const std::string& text) { return QString::fromStdString(text); };
    return {line(Turnouts->GetReferencesText(n, false)),
            line(Blocks->ListBlocksUsingTurnout(n, false)),
            line(Routes->ListRoutesUsing(n, false)),
            line(ShadowStations->ListStationsUsing(n, false)),
            QStringLiteral("Gleisbild (y, x): ") + line(TrackPlan->ElementPositionText(n))};
}
