#pragma once

// A Translator for the tests of the job and of the translators that wrap one: it answers
// "<to>:<text>" for each text unless told otherwise, and records every request and when it was made.
// Without a clock it answers on the event loop; on a clock, `latency` ms after each request. With
// hold set it keeps its answers until the test calls answerHeld().

#include "service/clock.h"
#include "service/translator.h"

#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <deque>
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

    FakeTranslator() = default;
    explicit FakeTranslator(service::Clock &clock)
        : m_clock(&clock)
    {
    }

    // Answers for the next requests, in the order they are made; later ones are translated.
    QList<Step> script;
    // Adds a step to the script for each error: translated where it is none.
    void answerWith(const QList<service::TranslateError> &errors)
    {
        for (const service::TranslateError &error : errors)
            script.append(error.ok() ? Step() : Step { Answer::Error, error });
    }
    int latency = 10; // on a clock
    bool hold = false;
    QList<qint64> sent; // the clock's time of each request (0 without a clock)
    QList<service::TranslateRequest> requests;
    int cancelCalls = 0;
    // Requests it has count as sent, as on the wire: cancelWaiting() drops none of them.
    bool keepSentOnStop = false;
    std::function<void()> onTranslate; // called at each request, once it is recorded
    // On a clock, requests (by their position among those made) that leave this many ms after they
    // are made, as a busy machine's network thread sends them: their `departed` is called then.
    // The rest leave at once.
    QMap<int, int> lateDepartures;

    void translate(const service::TranslateRequest &request, Done done) override
    {
        const int late = lateDepartures.value(requests.size());
        if (m_clock && late > 0 && request.departed)
            m_clock->callAfter(late, this, request.departed);
        requests.append(request);
        sent.append(m_clock ? m_clock->now() : 0);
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
        if (hold)
            m_held.push_back({ id, result });
        else if (m_clock)
            m_clock->callAfter(latency, this, [this, id, result]() { answer(id, result); });
        else
            QMetaObject::invokeMethod(
                this, [this, id, result]() { answer(id, result); }, Qt::QueuedConnection);
    }

    // Held answers are dropped with Interrupted at once; on the event loop, every request still
    // unanswered gets Interrupted too (after its answer, if that is queued already).
    void cancelAll() override
    {
        ++cancelCalls;
        service::TranslateResult interrupted;
        interrupted.error.kind = service::TranslateError::Kind::Interrupted;
        const std::deque<std::pair<int, service::TranslateResult>> held = std::move(m_held);
        m_held.clear();
        for (const auto &h : held)
            answer(h.first, interrupted);
        if (m_clock)
            return;
        for (int id : m_pending.keys())
            QMetaObject::invokeMethod(
                this, [this, id, interrupted]() { answer(id, interrupted); }, Qt::QueuedConnection);
    }

    int heldCount() const { return int(m_held.size()); }
    // Gives the oldest held answer.
    void answerHeld()
    {
        const std::pair<int, service::TranslateResult> first = m_held.front();
        m_held.pop_front();
        answer(first.first, first.second);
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

    service::Clock *m_clock = nullptr;
    int m_lastId = 0;
    QMap<int, Done> m_pending;
    std::deque<std::pair<int, service::TranslateResult>> m_held;
};
