// The run's console lines held back while a quiet host call runs. A host
// whose console cannot be redirected (Octave's) consults console_muted()
// where it prints; the command silences its standard output instead.
#pragma once

bool console_muted();

// Mutes the console while it lives, when asked to.
class ConsoleMute {
public:
    explicit ConsoleMute(bool mute);
    ~ConsoleMute();
    ConsoleMute(const ConsoleMute&) = delete;
    ConsoleMute& operator=(const ConsoleMute&) = delete;

private:
    bool previous_;
};
