// Command numbers, control ids and the texts the user reads on them, once
// for the whole program: the menu, the dialogs, the operation table and the
// window procedures all use these names.
#pragma once

// "&File"
constexpr int CMD_NEW = 40001;
constexpr int CMD_OPEN = 40002;
constexpr int CMD_CLOSE = 40006;
constexpr int CMD_SAVE = 40007;
constexpr int CMD_SAVE_AS = 40008;
constexpr int CMD_EXIT = 40009;
// "&Voice"
constexpr int CMD_RECORD = 11;
constexpr int CMD_PLAY = 13;
// "&Operation"
constexpr int CMD_UNDO = 40023;
constexpr int CMD_HIGH_PASS = 40010;
constexpr int CMD_VOLUME = 40011;
constexpr int CMD_BINARY = 40012;
constexpr int CMD_CONTRAST = 40013;
constexpr int CMD_DELETE_SMALL = 40014;
constexpr int CMD_REVERSE = 40015;
constexpr int CMD_ECHO = 40016;
constexpr int CMD_FADE = 40017;

constexpr const char *TEXT_FILE = "&File";
constexpr const char *TEXT_NEW = "&New";
constexpr const char *TEXT_OPEN = "&Open";
constexpr const char *TEXT_CLOSE = "&Close";
constexpr const char *TEXT_SAVE = "&Save";
constexpr const char *TEXT_SAVE_AS = "Save &As";
constexpr const char *TEXT_EXIT = "E&xit";
constexpr const char *TEXT_VOICE = "&Voice";
constexpr const char *TEXT_RECORD = "&Record...";
constexpr const char *TEXT_PLAY = "&Play...";
constexpr const char *TEXT_OPERATION = "&Operation";
constexpr const char *TEXT_UNDO = "&Undo";
constexpr const char *TEXT_HIGH_PASS = "&High Pass Filter";
constexpr const char *TEXT_VOLUME = "&Volume Extension 25%";
constexpr const char *TEXT_BINARY = "&Binary Operation";
// "Enchancement" is the menu's own spelling, which users and their notes
// know; it is kept as it has always read.
constexpr const char *TEXT_CONTRAST = "&Contrast Enchancement";
constexpr const char *TEXT_DELETE_SMALL = "&Delete Small Energy";
constexpr const char *TEXT_REVERSE = "&Reverse";
constexpr const char *TEXT_ECHO = "&Echo";
constexpr const char *TEXT_FADE = "&Fade";

// Resource names
constexpr const char *MENU_NAME = "ZUVIWIN";
constexpr const char *ICON_NAME = "ZUVIWINICON";
constexpr const char *DIALOG_VOICE = "GENERALVOICE";
constexpr const char *DIALOG_PLAY = "VOICEPLAY";
constexpr const char *DIALOG_FORMAT = "WAVEFORMATSETUP";

// Dialog controls (IDOK and IDCANCEL are 1 and 2)
constexpr int IDC_RATE = 1000;
constexpr int IDC_BITS = 1002;
constexpr int IDC_CHANNELS = 1003;
constexpr int IDC_STRIP0 = 1012;
constexpr int IDC_RECORD = 1013;
constexpr int IDC_PLAY = 1015;
constexpr int IDC_STOP = 1016;
constexpr int IDC_STRIP1 = 1017;
constexpr int IDC_FORMAT = 1019;
constexpr int IDC_PAUSE = 1027;
constexpr int IDC_RESTART = 1028;

// The program's name on the desktop: its desktop entry, its icons, its
// metainfo and the name the window system is told, so that shells and task
// bars find the icon. The build reads it from here for the installed files.
constexpr const char *APP_ID = "org.zuviwin.Zuviwin";
