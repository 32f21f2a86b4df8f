#pragma once

// The "ack" and "state" values of a connect request's answer, as both sides write and read them.
enum RequestAck : int {
    AckRequest = 0,
    AckRefused = 3,
    AckAccepted = 4,
    AckRefusedBeforeAsking = 5,
};

enum RequestState : int {
    StateNotAnswered = 1,
    StateWithdrawn = 2,
    StateDeclined = 3,
    // With "ack" 5: the partner is in another session.
    StateBusy = 2,
};

// How long a controller whose session broke off keeps trying to reconnect. The controlled side
// takes the same partner's reconnect without asking only this long after the break.
constexpr int kReconnectWindowSeconds = 60;
