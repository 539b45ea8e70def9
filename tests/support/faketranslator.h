#pragma once

// A Translator for the fast job's tests: it answers on the event loop, "<to>:<text>" for each text
// unless told otherwise, and records every request.

#include "service/translator.h"

#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <functional>

class FakeTranslator : public QObject, public service::Translator
{
public:
    enum class Answer {
        Translate, // one "<to>:<text>" per text
        Mismatch, // Kind::Mismatch
        Shifted, // a successful reply missing its first line: the rest would stand one place off
        Error, // the error given with the step
    };
    struct Step
    {
        Answer answer = Answer::Translate;
        service::TranslateError error;
    };

    static Step serviceError(int code)
    {
        Step step { Answer::Error, {} };
        step.error.kind = service::TranslateError::Kind::Service;
        step.error.serviceCode = code;
        return step;
    }
    static Step error(service::TranslateError::Kind kind)
    {
        Step step { Answer::Error, {} };
        step.error.kind = kind;
        return step;
    }

    // Answers for the next requests, in the order they are made; later ones are translated.
    QList<Step> script;
    QList<service::TranslateRequest> requests;
    int cancelCalls = 0;
    // Requests it has count as sent, as on the wire: cancelWaiting() drops none of them.
    bool keepSentOnStop = false;
    std::function<void()> onTranslate; // called at each request, once it is recorded

    void translate(const service::TranslateRequest &request, Done done) override
    {
        requests.append(request);
        if (onTranslate)
            onTranslate();
        const Step step = script.isEmpty() ? Step() : script.takeFirst();
        service::TranslateResult result;
        switch (step.answer) {
        case Answer::Translate:
        case Answer::Shifted:
            for (const QString &text : request.texts)
                result.texts.append(request.to + QLatin1Char(':') + text);
            if (step.answer == Answer::Shifted)
                result.texts.removeFirst();
            break;
        case Answer::Mismatch:
            result.error.kind = service::TranslateError::Kind::Mismatch;
            break;
        case Answer::Error:
            result.error = step.error;
            break;
        }
        const int id = ++m_lastId;
        m_pending.insert(id, std::move(done));
        QMetaObject::invokeMethod(
            this, [this, id, result]() { answer(id, result); }, Qt::QueuedConnection);
    }

    void cancelAll() override
    {
        ++cancelCalls;
        service::TranslateResult interrupted;
        interrupted.error.kind = service::TranslateError::Kind::Interrupted;
        for (int id : m_pending.keys())
            QMetaObject::invokeMethod(
                this, [this, id, interrupted]() { answer(id, interrupted); }, Qt::QueuedConnection);
    }

    void cancelWaiting() override
    {
        if (!keepSentOnStop)
            cancelAll();
    }

    // Every text sent, request by request, as the service counts characters.
    qint64 charactersSent() const
    {
        qint64 n = 0;
        for (const service::TranslateRequest &request : requests)
            n += request.texts.join(QLatin1Char('\n')).toUcs4().size();
        return n;
    }

private:
    void answer(int id, const service::TranslateResult &result)
    {
        const Done done = m_pending.take(id);
        if (done)
            done(result);
    }

    int m_lastId = 0;
    QMap<int, Done> m_pending;
};
