#include "platform/browser/browser_control.h"

// Placeholder until the browser layer lands.
struct BrowserControl::Private {};
BrowserControl::BrowserControl(QWidget* parent) : QWidget(parent), d(new Private) {}
BrowserControl::~BrowserControl() = default;
bool BrowserControl::Navigate(const QString&) { return false; }
BrowserDocument* BrowserControl::Document() const { return nullptr; }
bool BrowserControl::Refresh() { return false; }
void BrowserControl::setSilent(bool) {}
bool BrowserControl::Silent() const { return false; }
void BrowserControl::setLimits(const Limits&) {}
BrowserControl::Limits BrowserControl::limits() const { return {}; }
