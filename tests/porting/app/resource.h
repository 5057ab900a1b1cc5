//{{NO_DEPENDENCIES}}
// Generated include file.
// Used by PortApp.rc
//
#define IDM_ABOUTBOX                    0x0010
#define IDD_ABOUTBOX                    100
#define IDS_ABOUTBOX                    101
#define IDD_PORTAPP_DIALOG              102
#define IDS_PORTAPP_TITLE               103
#define IDR_MAINFRAME                   128
#define IDC_NAME                        1000
#define IDC_COUNT                       1001
#define IDC_LIMIT                       1002
#define IDC_OFFSET                      1003
#define IDC_MASK                        1004
#define IDC_RATIO                       1005
#define IDC_SCALE                       1006
#define IDC_ENABLED                     1007
#define IDC_MODE_FAST                   1008
#define IDC_MODE_SAFE                   1009
#define IDC_MODE_EXACT                  1010
#define IDC_COLOR                       1011
#define IDC_SHAPE                       1012
#define IDC_RESET                       1013
#define IDC_STATUS                      1014

// Next default values for new objects
//
#ifdef APSTUDIO_INVOKED
#ifndef APSTUDIO_READONLY_SYMBOLS
#define _APS_NEXT_RESOURCE_VALUE        129
#define _APS_NEXT_COMMAND_VALUE         32771
#define _APS_NEXT_CONTROL_VALUE         1015
#define _APS_NEXT_SYMED_VALUE           101
#endif
#endif
