#pragma once

#include <QString>

// The trains window's column pictures (ui/TrainWindowPictures.h) into <root>/symbol.
bool WriteTrainWindowPictures(const QString& root);
