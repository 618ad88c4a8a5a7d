#pragma once
#include "export/trigger_pairs.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// The settings of the OFFER box, kept in offer_config.json: one template shared by the
// ten buttons, the sheet each button shows, the column holding the candidate's name and
// each button's optional timed run.
namespace offer {

inline constexpr const char* OFFER_CONFIG_FILE = "offer_config.json";
inline constexpr const char* DEFAULT_OFFER_TEMPLATE_FILE = "Offer.xlsm";

// "offer1" ... "offer10": the buttons of the OFFER box in order, and their keys in the file.
extern const QStringList OFFER_MODULES;

struct OfferAutomation {
    std::vector<trigger_pairs::TriggerPair> triggers;
    QString schedule_time; // "" or one of the 48 half-hour times
};

struct OfferConfig {
    QString template_path;
    std::vector<std::pair<QString, QString>> sheet_map; // button -> sheet, only buttons with a sheet
    QString name_col;
    std::vector<std::pair<QString, OfferAutomation>> automation; // button -> entry, in file order

    // The button's sheet, "" when none is assigned.
    QString sheet_for(const QString& button) const;
    const OfferAutomation* automation_for(const QString& button) const;
};

// The shipped template's full path, "" when it is missing.
QString default_offer_template();

// The settings with every key filled. A missing, unreadable or malformed file gives the
// defaults (the shipped template, nothing else); an unreadable one also writes a
// console line. Entries are normalised: older trigger keys read as pairs, a time that
// is not one of the half-hour times read as none.
OfferConfig load_offer_config();
// Replaces the file; false after writing the console line when that fails.
bool save_offer_config(const OfferConfig& config);

} // namespace offer
