// What the device dialogs show the user: the texts and captions of their
// boxes, exactly as they have always read (spelling included).
#pragma once

// Playback
constexpr const char *TEXT_PLAY_NO_DATA = "No data";
constexpr const char *CAPTION_PLAY_NO_DATA = "^_^";
constexpr const char *TEXT_SEEK_FAILED = "Can't seek to file header";
constexpr const char *CAPTION_SEEK_FAILED = "^_*";
constexpr const char *TEXT_CANNOT_PLAY = "Can't play";
constexpr const char *CAPTION_CANNOT_PLAY = "...";
constexpr const char *TEXT_READ_FAILED = "fail to read file";
constexpr const char *CAPTION_FIRST_READ_FAILED = "&_&";
constexpr const char *CAPTION_REFILL_FAILED = "^_&";

// Recording
constexpr const char *TEXT_CANNOT_RECORD = "Can't record";
constexpr const char *CAPTION_CANNOT_RECORD = "...";
constexpr const char *TEXT_RECORD_WRITE_FAILED = "fail to write file";
constexpr const char *CAPTION_RECORD_WRITE_FAILED = "^_^";
constexpr const char *TEXT_FLUSH_FAILED = "fail to flush";
constexpr const char *CAPTION_FLUSH_FAILED = "^-^";
constexpr const char *TEXT_RECORDING_FULL = "Recording full: a .WAV file holds no more";
constexpr const char *CAPTION_RECORDING_FULL = "^_^";

// The sound server went away under a playback or a recording.
constexpr const char *TEXT_SERVER_LOST = "Sound server lost";
constexpr const char *CAPTION_SERVER_LOST = "x_x";

// Wave Format Setup
constexpr const char *TEXT_NO_CAPACITY = "No Capacity";
constexpr const char *CAPTION_NO_CAPACITY = "ERROR";
constexpr const char *TEXT_FORMAT_INVALID = "Format Invaild";
constexpr const char *CAPTION_FORMAT_INVALID = "ERROR";
