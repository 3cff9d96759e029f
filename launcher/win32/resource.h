/* Resources and control ids of ZuvNolva.exe (zuvnolva.rc, main_window_win32.cpp). The ids and
   the window class name are stable: test programs and automation tools find frmLauncher by
   its class or title and reach its controls with GetDlgItem and its menu entries with
   WM_COMMAND. Plain macros only: the resource compiler reads this file too. */
#ifndef ZUVNOLVA_RESOURCE_H
#define ZUVNOLVA_RESOURCE_H

/* Window class of frmLauncher (its title is "Zuv  Nolva"). */
#define ZUVNOLVA_WINDOW_CLASS "ZuvNolva.frmLauncher"

/* Program icon. */
#define IDI_ZUVNOLVA 1

/* Menu bar of frmLauncher and its entries. */
#define IDR_MAINMENU 100
#define IDM_CONF 40001     /* m_conf     "&Configurazione" */
#define IDM_AGGIORNA 40002 /* m_aggiorna "&Aggiorna Configurazione" */
#define IDM_ESCI 40003     /* m_esci     "T&ermina Zuv-Nolva" */
#define IDM_MANUAL 40004   /* m_manual   "&Manuale Zuv-Nolva" */
#define IDM_INFO 40005     /* m_info     "&Informazioni  su  Zuv-Nolva" */

/* Controls of frmLauncher. */
#define IDC_LBL_DEVICE 1001
#define IDC_TXT_DEVICE 1002
#define IDC_LBL_REVISION 1003
#define IDC_TXT_REVISION 1004
#define IDC_LBL_MATR 1005
#define IDC_TXT_MATR 1006
#define IDC_LBL_CONNECTION_STATUS 1007
#define IDC_TXT_CONNECTION_STATUS 1008
#define IDC_CMD_TEST_CONNECTION 1009
#define IDC_CMD_EXECUTE 1010
#define IDC_PIC_ICON 1011

/* frmAbout and its controls; cmdOK is IDOK. */
#define IDD_ABOUT 200
#define IDC_ABOUT_TITLE 2001       /* lblTitle */
#define IDC_ABOUT_VERSION 2002     /* lblVersion */
#define IDC_ABOUT_DESCRIPTION 2003 /* lblDescription */
#define IDC_ABOUT_ICON 2004        /* picIcon */
#define IDC_ABOUT_LINE1 2005
#define IDC_ABOUT_LINE2 2006

#endif
