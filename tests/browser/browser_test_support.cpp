#include "browser_test_support.h"

#include <QStringEncoder>

#include "catalogue/catalogue_page.h"

QByteArray gbEncoded(const QString& text) {
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

BrowserFixture::BrowserFixture() : control(std::make_unique<BrowserControl>()) {
    BrowserControl::Limits limits;
    limits.transferTimeoutMs = 2000;
    control->setLimits(limits);
    control->setSilent(true);
    loads = std::make_unique<QSignalSpy>(control.get(), &BrowserControl::loadFinished);
}

void BrowserFixture::writeCataloguePage(const QString& scriptAddress) {
    ASSERT_TRUE(control->Navigate("about:blank"));
    ASSERT_TRUE(control->Document()->Write(cataloguePageText(scriptAddress)));
}

std::optional<bool> BrowserFixture::waitForLoad() {
    while (loads->count() <= loadsSeen) {
        if (!loads->wait(20000)) return std::nullopt;
    }
    return loads->at(loadsSeen++).at(0).toBool();
}

std::optional<QString> BrowserFixture::script(const QString& name) const {
    return control->Document() ? control->Document()->Script(name) : std::nullopt;
}
