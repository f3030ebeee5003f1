#pragma once

class BrowserControl;
class QWidget;

// Whether the retry prompt holds up only its owner or the whole program.
enum class RetryPromptModality { OwnerModal, SystemModal };

// A catalogue load as every window asks for it: the loading window over
// `owner` reads the catalogue from the hidden page; after a failed read the
// retry prompt asks whether to try again, as often as the user answers Retry.
// True when a read succeeded; false when the user gave up at the prompt (the
// lists then keep what the failed reads left them).
bool loadCatalogueWithRetry(BrowserControl& webData, QWidget* owner,
                            RetryPromptModality promptModality);
