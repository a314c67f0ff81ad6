// The offscreen platform warns whenever a shown window's minimum size
// changes (X11 applies it); windows whose minimum follows their content
// drop that one warning while this lives. Every other warning still fails.
#pragma once

#include <QString>
#include <QtGlobal>

namespace vantrel::testing {

class SizeHintWarningFilter {
public:
    SizeHintWarningFilter() { forwarded() = qInstallMessageHandler(filter); }
    ~SizeHintWarningFilter() { qInstallMessageHandler(forwarded()); }
    SizeHintWarningFilter(const SizeHintWarningFilter&) = delete;
    SizeHintWarningFilter& operator=(const SizeHintWarningFilter&) = delete;

private:
    static QtMessageHandler& forwarded() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void filter(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (text == QLatin1String("This plugin does not support propagateSizeHints()")) return;
        forwarded()(type, context, text);
    }
};

}  // namespace vantrel::testing
