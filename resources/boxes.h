// The texts and captions of every box the program shows, and that the batch
// companion prints for the same failures, exactly as they have always read
// (spelling included).
#pragma once

// The window
// Start-up and shutdown
constexpr const char *TEXT_NO_CAPABILITY = "No capability to record or play sound";
constexpr const char *CAPTION_NO_CAPABILITY = "ERROR";
// The same text for either slot: it has always read this way.
constexpr const char *TEXT_TEMP_OPEN_FAILED = "Can't Open temp file 0";
constexpr const char *CAPTION_TEMP_OPEN_FAILED = "...";
constexpr const char *TEXT_HEADER_FAILED = "fail to write file header";
constexpr const char *CAPTION_HEADER_FAILED = "^_*";
constexpr const char *TEXT_NO_TRANSFER_BUFFER = "Memory not enough";
constexpr const char *CAPTION_NO_TRANSFER_BUFFER = "^_^";
constexpr const char *TEXT_NO_HEADER_BLOCK = "Not enough memory";
constexpr const char *CAPTION_NO_HEADER_BLOCK = "^_*";
constexpr const char *TEXT_CLOSE_FAILED = "fail to close file";
constexpr const char *CAPTION_CLOSE_FAILED = "^_^";
// The last run ended without its shutdown and left sound no file of the
// user's holds; the box goes on with the full path of each file kept.
constexpr const char *TEXT_SOUND_KEPT = "Unsaved sound of the last run kept in";
constexpr const char *CAPTION_SOUND_KEPT = "^_^";

// The menu commands
constexpr const char *TEXT_SAVE_PROMPT = "File changed, Save it?";
constexpr const char *CAPTION_SAVE_PROMPT = "?_?";
constexpr const char *TEXT_OPEN_FAILED = "Fail to open file";
constexpr const char *CAPTION_OPEN_FAILED = "*-*";
constexpr const char *TEXT_LOAD_FAILED = "fail to load file";
constexpr const char *CAPTION_LOAD_FAILED = "*_*";
constexpr const char *TEXT_SAVE_FAILED = "fail to save file";
constexpr const char *CAPTION_SAVE_FAILED = "*_*";
constexpr const char *TEXT_NO_DATA = "No data";
constexpr const char *CAPTION_NO_DATA = "^_&";
constexpr const char *TEXT_WRITE_FAILED = "File write fail";
constexpr const char *CAPTION_WRITE_FAILED = "^_*";

// The main window's view: the current sound's file did not give all of it,
// as the device dialogs say when a block cannot be read.
constexpr const char *TEXT_VIEW_READ_FAILED = "fail to read file";
constexpr const char *CAPTION_VIEW_READ_FAILED = "&_&";

// The device dialogs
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
