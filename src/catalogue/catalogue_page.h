#pragma once

#include <QString>

class BrowserControl;

// The hidden catalogue page: one script element that pulls the catalogue
// script, whose variables myname and myurl hold the two comma lists.
QString cataloguePageText(const QString& catalogueAddress);

// Starts the page in the hidden browser: about:blank, the page text, a
// refresh. Nothing waits for the script; false at the first step that fails.
bool startCataloguePage(BrowserControl& webData, const QString& catalogueAddress);

// Reads the two variables into the shared lists: names first, then
// addresses. A failure ends the read; a list already replaced stays replaced.
bool readCatalogue(BrowserControl& webData);
