/*
 * Compares the message table with known texts in Dutch and German, and checks how the language is
 * picked from the environment. The lookup depends on the global MessageLanguage, which the tests
 * set directly or through SelectMessageLanguage. As that global is shared by the whole test
 * program, each test that changes it first creates a SavedValue, and the environment variables are
 * guarded in the same way.
 */
#include "model/MessageTable.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/SavedGlobals.h"

namespace {

// One message number with the exact text expected in each language. Leading blanks and line breaks
// count in the comparison.
struct Sample {
    int number;
    const char* dutch;
    const char* german;
};

// A spread of the table: captions, blanks that callers rely on, placeholders, line breaks,
// umlauts and the texts' own spelling.
const Sample Samples[] = {
    {0, "Fout", "Fehler"},
    {1, " Let Op ", " Achtung "},
    {14, "Er is geen verbinding met interface %d: %s.\n (foutcode %ld: %s )",
     "Keine Verbindung mit Interface %d: %s.\n(Fehler %ld: %s )"},
    {17, "\n - Baandefinitie", "\n - Bahndaten"},
    {27, "Maximum aantal teksten bereikt.", "Höchtszahl der Texte erreicht."},
    {42, ";Nummer Adres   Decoder Stappen Min  30 120 Massa Funktie           Naam          \n",
     ";Nummer Adresse Dekoder Schritte Min  30 120 Masse Funktion           Name          \n"},
    {49, "Fout %d bij het openen van de configuratiefile.",
     "Fehler %d beim Öffnen der Konfigurationsdatei."},
    {51, "U heeft een verouderde optiefile. Stel opties opnieuw in!",
     "Sie haben eine alte Konfigurationsdatei,\nsie müssen die Einstellungen neu eingeben!"},
    {60, "-komt niet meer voor-.", "- komt niet meer voor -"},
    {82, "Baanvak %d heeft\nmeer dan 2 uiteinden (%d, %d) (%d, %d) (%d, %d)",
     "Blockabschnitt %d hat mehr\nm als 2 Endstellen (%d, %d) (%d, %d) (%d, %d)"},
    {86, "Knop ", "Taste "},
    {87, "Schakelrail ", "Schaltgleis "},
    {88, "Hulptoets ", "Hilfstaste "},
    {90, "Blok ", "Block "},
    {102, "Ongeldeige waarde voor dekoderadres, waarde 1..28",
     "Ungültiger Wert für Dekoderadresse, Wert 1..28"},
    {110, "Spooktrein in baanvak ", "Geisterzug in Block "},
    {128, "In rijweg %s: Startsein %d zit al in andere rijweg.",
     "In Fahrstraße %s: Startsignal %d schon in anderer Fahrstraße."},
    {6, "", ""},
    {111, "", ""},
};

TEST(MessageTable, BeforeTheLanguageIsChosenTextsAreGerman) {
    // Nothing has chosen a language yet: the tests that choose one put it back.
    ASSERT_EQ(MessageLanguage, 0);
    EXPECT_EQ(GetMessageText(0), "Fehler");
}

TEST(MessageTable, TextsInBothLanguages) {
    const SavedValue savedLanguage(MessageLanguage);
    // 31 stands for Dutch and 49 for German. The language is consulted at each lookup, so
    // assigning the global is enough to switch.
    for (int language : {31, 49}) {
        MessageLanguage = language;
        for (const Sample& s : Samples) {
            EXPECT_EQ(GetMessageText(s.number), language == 31 ? s.dutch : s.german)
                << "message " << s.number << " language " << language;
        }
    }
}

TEST(MessageTable, HoldsOneHundredAndTwentyThreeTextsInEachLanguage) {
    const SavedValue savedLanguage(MessageLanguage);
    for (int language : {31, 49}) {
        MessageLanguage = language;
        // Blank entries such as 6 and 111 are not counted. Adding or removing a text changes the
        // total, and the same total for both languages shows up a text that was entered in only
        // one of them.
        int filled = 0;
        for (int n = 0; n < MessageCount; ++n)
            filled += GetMessageText(n).empty() ? 0 : 1;
        EXPECT_EQ(filled, 123) << "language " << language;
    }
}

TEST(MessageTable, NumbersOutsideTheTableGiveEmptyText) {
    // The valid numbers run from 0 to MessageCount - 1, so these are the nearest ones outside at
    // either end.
    EXPECT_EQ(GetMessageText(-1), "");
    EXPECT_EQ(GetMessageText(MessageCount), "");
}

TEST(MessageTable, LanguageFollowsTheLocale) {
    // Dutch is expected for nl with or without a country or encoding; the other locales, including
    // C, fall back to German.
    const struct {
        const char* lang;
        const char* caption;
    } cases[] = {{"nl_NL.UTF-8", "Fout"},   {"nl_BE", "Fout"},   {"de_DE.UTF-8", "Fehler"},
                 {"en_US.UTF-8", "Fehler"}, {"fr_FR", "Fehler"}, {"C", "Fehler"}};
    const SavedValue savedLanguage(MessageLanguage);
    const SavedEnvironmentVariable savedLcAll("LC_ALL");
    const SavedEnvironmentVariable savedLcMessages("LC_MESSAGES");
    const SavedEnvironmentVariable savedLang("LANG");
    // LC_ALL and LC_MESSAGES take precedence over LANG in POSIX, so a value left in either could
    // hide the one set in the loop.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    for (const auto& c : cases) {
        setenv("LANG", c.lang, 1);
        SelectMessageLanguage();
        EXPECT_EQ(GetMessageText(0), c.caption) << c.lang;
    }
}

}  // namespace
