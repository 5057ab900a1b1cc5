// Identifiers of the menu tests' resource module.
#define IDD_EDITOR 100
#define IDM_EDITOR 200
#define IDA_EDITOR 300
#define IDT_NEW 1001
#define IDT_EXIT 1002
#define IDT_COPY 1101
#define IDT_PASTE 1102
#define IDT_BIG 1201
#define IDT_SMALL 1202
#define IDT_ABOUT 1301
#define IDC_TEXT 2001
