/*
 * Puts fixed sample values into the global layout stores. Some take a finished record or a setter
 * call, others are changed in place through the pointer or reference they hand out. The stores are
 * reached through global pointers without a null check, so their owner must exist before the call.
 */
#pragma once

#include "interfaces/Td88.h"
#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Hulptoets.h"
#include "model/MeasuringSettings.h"
#include "model/Meld.h"
#include "model/Rijweg.h"
#include "model/Tekst.h"
#include "model/TrackPlan.h"
#include "model/Wissel.h"
#include "operation/Draaischijf.h"
#include "operation/Geluid.h"
#include "operation/Station.h"

// Something in every section of the layout file, in the stores of the layout owner that exists.
inline void FillLayoutSections() {
    // This is a local copy, so the changes reach the store only with SetRecord below.
    WISSELGEGEVENS turnout = Turnouts->GetRecord(5);
    turnout.Defined = 1;
    turnout.Type = TURNOUT_SIMPLE;
    turnout.Name = "W6";
    turnout.Addresses[0] = 12;
    Turnouts->SetRecord(5, turnout);
    RouteRecord& route = *Routes->GetRoute(3);
    route.InUse = 1;
    route.Start = 5;
    route.Goal = 9;
    TrackPlan->At(4, 7).Glyph = 3;
    TrackPlan->At(4, 7).Block = 2;
    SensorBus bus;
    bus.Source = 1;
    bus.ByteCount = 4;
    Sensors->SetBus(0, bus);
    LayoutTexts->AddText("Bahnhof Süd");
    Blocks->GetBlock(2)->Name = "Gleis 3";
    ShadowStations->GetStation(1)->EntryBlock = 2;
    Sounds->Add("001: pfiff.wav");
    Turntable->TogglePresent(4);
    AuxKeys->SetKindFromSymbol(7, 25);
    Td88Input->SetEnabled(true);
    MeasuringSettings.StretchLength = 123;
}
