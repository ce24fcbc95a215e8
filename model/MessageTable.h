#pragma once

#include <string>

// The numbered message texts in Dutch and German. The numbers are fixed: callers name a
// message by its number and rely on its text and placeholders. Read-only: any thread.

constexpr int MessageCount = 129;

// 31 selects the Dutch texts, anything else the German ones; 0 until chosen.
extern int MessageLanguage;

// Chooses the language once from the user's locale: Dutch when its language is "NL".
// GUI thread, at start-up, before any worker thread exists.
void SelectMessageLanguage();

// Message n (0 to 128) in the chosen language, UTF-8; empty for a number without a text.
std::string GetMessageText(int n);
