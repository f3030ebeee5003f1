#pragma once

class QWidget;

// The prompt shown after a failed catalogue load: "网络不稳定,请您稍后重试刷新。"
// titled "网络故障", Retry (the default) and Cancel, question icon.
enum class RetryChoice { Retry, Cancel };

// systemModal: the prompt blocks the whole program and stays on top.
RetryChoice showRetryPrompt(QWidget* owner, bool systemModal);
