/*
 * Repeats the catalogue read until one succeeds or the prompt returns anything but Retry, and
 * tells the caller which of these ended it.
 */
#include "catalogue/catalogue_load.h"

#include "catalogue/readfrm.h"
#include "catalogue/retry_prompt.h"

bool loadCatalogueWithRetry(BrowserControl& webData, QWidget* owner,
                            RetryPromptModality promptModality) {
    const bool systemModal = promptModality == RetryPromptModality::SystemModal;
    for (;;) {
        if (Readfrm::load(webData, owner)) return true;
        if (showRetryPrompt(owner, systemModal) != RetryChoice::Retry) return false;
    }
}
