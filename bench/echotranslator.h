#pragma once

#include "service/translator.h"

#include <QMetaObject>
#include <QObject>

namespace bench {

// Answers every request with its own texts on the next turn of the event loop: the job's own cost,
// without a network.
class EchoTranslator : public QObject, public service::Translator
{
public:
    void translate(const service::TranslateRequest &request, Done done) override
    {
        service::TranslateResult result;
        result.texts = request.texts;
        QMetaObject::invokeMethod(
            this, [done, result]() { done(result); }, Qt::QueuedConnection);
    }
    void cancelAll() override { }
};

} // namespace bench
