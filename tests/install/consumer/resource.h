// Identifiers of the consumer's resources.
#define IDR_MAINFRAME 128
#define IDS_GREETING 1
#define IDD_ABOUT 100
