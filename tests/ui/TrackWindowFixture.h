#pragma once

// A main window with a small plan for the track window tests.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMdiSubWindow>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/Baan.h"
#include "model/Blok.h"
#include "model/Opties.h"
#include "model/TrackPlan.h"
#include "platform/BinaryFile.h"
#include "support/EventuallyOnGui.h"
#include "support/ScratchFolder.h"
#include "ui/Hoofdwin.h"
#include "ui/Spoorwin.h"
#include "ui/SpoorwinSlepen.h"
#include "ui/Symbolen.h"

using CellSet = std::set<std::pair<int, int>>;  // (column, row)

class TrackWindowTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!StyleSheets) {
            ASSERT_TRUE(LoadStyleSheets());
        }
    }

    void SetUp() override {
        Options = OPTIES();
        main_ = std::make_unique<THoofdForm>(nullptr, (options_ / "Quorailix.cfg").string(),
                                             std::vector<std::string>{"-V"});
        main_->resize(1400, 1000);
        main_->show();
    }

    void TearDown() override {
        main_.reset();
        Options = OPTIES();
    }

    // The plan becomes `width` x `height` empty cells.
    static void UsePlan(int width, int height) {
        BinaryWriter out;
        out.Write(static_cast<int16_t>(width));
        out.Write(static_cast<int16_t>(height));
        for (int i = 0; i < width * height; ++i)
            TrackCell().Write(out);
        BinaryReader in(out.Bytes());
        ASSERT_TRUE(TrackPlan->ReadLayoutSection(in, TBLOKKEN::CurrentLayoutVersion));
    }

    static TrackCell& Put(int column, int row, int glyph, int kind = 0, int element = -1,
                          int block = -1, int orientation = 0) {
        TrackCell& cell = TrackPlan->At(row, column);
        cell.Glyph = static_cast<uint8_t>(glyph);
        cell.Kind = static_cast<int16_t>(kind);
        cell.Element = static_cast<int16_t>(element);
        cell.Block = static_cast<int16_t>(block);
        cell.Orientation = static_cast<int16_t>(orientation);
        return cell;
    }

    // A new track window whose client area is exactly `client`, without scroll bars on the
    // screen (their positions still scroll the window).
    TfrmSpoor* Open(QSize client) {
        TfrmSpoor* window = main_->sbRailplanClick();
        window->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        window->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        Resize(window, client);
        return window;
    }

    static void Resize(TfrmSpoor* window, QSize client) {
        QWidget* frame = window->parentWidget();
        frame->resize(frame->size() + (client - window->viewport()->size()));
        QApplication::processEvents();
        EXPECT_EQ(window->viewport()->size(), client);
    }

    // The platform's events of a drag of `data` that enters the window and is let go at
    // `point`: whether the window took the drop. The drag over at that point must agree.
    static bool DropOn(TfrmSpoor* window, const QMimeData& data, QPoint point) {
        constexpr Qt::DropActions Actions = Qt::MoveAction | Qt::CopyAction;
        QWidget* target = window->viewport();
        QDragEnterEvent enter(point, Actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return false;
        QDragMoveEvent move(point, Actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent drop(QPointF(point), Actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        EXPECT_EQ(move.isAccepted(), drop.isAccepted());
        return drop.isAccepted();
    }
    static bool DropOn(TfrmSpoor* window, const TrackDragTag& drag, QPoint point) {
        const std::unique_ptr<QMimeData> data(MakeTrackDragData(drag));
        return DropOn(window, *data, point);
    }

    // Records the cells a window paints from now on.
    static void Record(TfrmSpoor* window, CellSet& cells) {
        cells.clear();
        window->SetCellPaintObserver([&cells](int column, int row) {
            cells.insert({column, row});
        });
    }

    // Runs the event loop until `condition` holds or patience runs out.
    static bool ProcessUntil(const std::function<bool()>& condition) {
        return EventuallyOnGui(condition);
    }

    // The picture's colour at a point, without alpha.
    static QRgb Pixel(const TfrmSpoor* window, int x, int y) {
        return window->BackingImage().pixel(x, y) & 0xFFFFFF;
    }
    static QRgb Background(int style) {
        const uint32_t windows = GetPanelBackgroundColour(style);
        return qRgb(windows & 0xFF, (windows >> 8) & 0xFF, (windows >> 16) & 0xFF) & 0xFFFFFF;
    }
    static constexpr QRgb Grey = 0x808080;
    static constexpr QRgb Red = 0xFF0000;

    ScratchFolder options_{"ui"};
    std::unique_ptr<THoofdForm> main_;
};
