/*
 * Each function made by send() records the request and queues its callback in a shared state, and
 * answer() later runs the oldest callback directly, with no event loop involved.
 */
#pragma once

// A web transport the test answers by hand: requests wait until answered, in order.

#include "engine/WebTransport.h"

#include <QList>

#include <memory>

struct FakeTransport
{
    struct State
    {
        QList<WebRequest> requests;
        QList<WebTransport::Done> pending;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    WebTransport::Send send() const
    {
        // Capturing the pointer by value keeps the state alive even if the client outlives this
        // struct.
        return [s = state](const WebRequest &request, WebTransport::Done done) {
            s->requests.append(request);
            s->pending.append(std::move(done));
        };
    }
    qsizetype waiting() const { return state->pending.size(); }
    const QList<WebRequest> &requests() const { return state->requests; }
    // Answers the oldest waiting request.
    void answer(const WebAnswer &answer) const
    {
        // Taken off before it runs, so a callback that sends again finds the queue already
        // shortened. Something must be waiting: takeFirst() needs a non-empty list.
        WebTransport::Done done = state->pending.takeFirst();
        done(answer);
    }
    void answer(int status, const QByteArray &body) const { answer(json(status, body)); }

    static WebAnswer json(int status, const QByteArray &body) { return {std::nullopt, status, body, {}}; }
    static WebAnswer unreachable(const QString &why = QStringLiteral("Connection refused")) { return {why, std::nullopt, {}, {}}; }
    static WebAnswer notHttp(const QByteArray &body = "{}") { return {std::nullopt, std::nullopt, body, {}}; }
};
