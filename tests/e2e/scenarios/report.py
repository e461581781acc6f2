"""The statistics report."""
from .shapes import Await, Control, Host, Pause, Scenario
from .texts import FAILED_READ, FAILED_WRITE, QUIT, console, handled, relayed, report, sets

# The golden transcript, written out byte for byte: the helpers of texts.py
# are checked against it (check_table), and the console against both.

GOLDEN_HOST = ['--empty'] + sets(
    StructLength=984, StructVersion=3, ProgramVersion='0x0405',
    ProcessCounter=17, TotalVolumeKB=123456, TotalOnlineMinutes=789,
    OnlineSeconds=3600, OfflineSeconds=42, UpSpeed=1500, DownSpeed=123456,
    NetworkMode=2, SignalStrength=21, SignalPercent=67, SignalDbm=-73,
    NetworkName='Funknetz Nord', Plmn='26203', Lac='1A2B', CellId='0C3D4',
    Message='Verbunden', MiniMessage='online', ErrorMessage='')

GOLDEN_STDOUT = (
    b'Kovrel 1.4.5c [Bramlink 4.5 release (09.10.2008)]\r\n'
    b'A console for the Bramlink connection manager, by the Kovrel developers.\r\n'
    b'\r\n'
    b'(compatible with Bramlink 4.1 to 4.5)\r\n'
    b'\r\n'
    b'Usage:\r\n'
    b'> {program} [INSTANCE]\r\n'
    b'\r\n'
    b'\r\n'
    b'Instance   : {instance}\r\n'
    b'Access Mode: ALL\r\n'
    b'\r\n'
    b'Commands available:\r\n'
    b'  QUIT - close application\r\n'
    b'  STAT - print connection statistics\r\n'
    b'\r\n'
    b'> \r\n'
    b'Laenge der Struktur: 984\r\n'
    b'Strukturversion    : 3\r\n'
    b'Programmversion    : 4.5\r\n'
    b'Prozesszaehler     : 17\r\n'
    b'\r\n'
    b'Summiertes Datenvolumen: 123456 kBytes\r\n'
    b'Summierte Onlinezeit   : 789 Minuten\r\n'
    b'\r\n'
    b'Aktuelle Onlinezeit        : 3600 Sekunden\r\n'
    b'Aktuelle/Letzte Offlinezeit: 42 Sekunden\r\n'
    b'\r\n'
    b'Upspeed  : 1.5 kBytes/s\r\n'
    b'Downspeed: 123.456 kBytes/s\r\n'
    b'\r\n'
    b'Betriebsart  : 2 (UMTS)\r\n'
    b'Signalstaerke: 21 = 67% = -73 DBM\r\n'
    b'\r\n'
    b'Netzname: Funknetz Nord\r\n'
    b'PLMN    : 26203\r\n'
    b'LAC     : 1A2B\r\n'
    b'Cell-ID : 0C3D4\r\n'
    b'\r\n'
    b'Meldung      : Verbunden\r\n'
    b'Mini-Meldung : online\r\n'
    b'Fehlermeldung: \r\n'
    b'\r\n'
    b'> \r\n'
    b'\r\n'
)

GOLDEN_REPORT = report(
    length=b'984', version=b'3', program=b'4.5', counter=b'17',
    volume=b'123456', minutes=b'789', online=b'3600', offline=b'42',
    up=b'1.5', down=b'123.456', mode=b'2 (UMTS)', signal=b'21 = 67% = -73',
    network=b'Funknetz Nord', plmn=b'26203', lac=b'1A2B', cell=b'0C3D4',
    message=b'Verbunden', mini=b'online', error=b'')


def scenarios():
    S = []
    add = S.append
    add(Scenario('STAT golden transcript', hosts=[Host(GOLDEN_HOST)],
                 stdin=b'STAT\nQUIT\n', stdout=GOLDEN_STDOUT))
    extremes = [
        ('all ones, full-width texts',
         ['--fill', '58'] + sets(
             StructLength='0xFFFFFFFF', StructVersion=65535, ProgramVersion='0xFFFF',
             ProcessCounter=4294967295, TotalVolumeKB=4294967295,
             TotalOnlineMinutes=4294967295, OnlineSeconds=4294967295,
             OfflineSeconds=4294967295, UpSpeed=4294967295, DownSpeed=1000000,
             NetworkMode=255, SignalStrength=255, SignalPercent=255, SignalDbm=32767,
             NetworkName='N123456789abcdefghijklmnopqrstuv', Plmn='P234567',
             Lac='L2345', CellId='C2345', Message='M' + '1234567890' * 6 + 'abcd',
             MiniMessage='m' + '12345678' * 6, ErrorMessage='E' + '12345678' * 4),
         report(length=b'4294967295', version=b'65535', program=b'255.255',
                counter=b'4294967295', volume=b'4294967295', minutes=b'4294967295',
                online=b'4294967295', offline=b'4294967295', up=b'4294967.295',
                down=b'1000', mode=b'255 (unknown)', signal=b'255 = 255% = 32767',
                network=b'N123456789abcdefghijklmnopqrstuv', plmn=b'P234567',
                lac=b'L2345', cell=b'C2345', message=b'M' + b'1234567890' * 6 + b'abcd',
                mini=b'm' + b'12345678' * 6, error=b'E' + b'12345678' * 4)),
        ('zeros, empty texts, lowest dBm',
         ['--fill', '00'] + sets(SignalDbm=-32768),
         report(signal=b'0 = 0% = -32768')),
        ('GPRS, 4.10, small rates, dBm bytes B5 FF',
         ['--empty', '--bytes', '152=B5FF'] + sets(
             ProgramVersion='0x040A', NetworkMode=1, UpSpeed=1, DownSpeed=10,
             SignalStrength=9, SignalPercent=101),
         report(program=b'4.10', mode=b'1 (GPRS)', up=b'0.001', down=b'0.01',
                signal=b'9 = 101% = -75')),
        ('mode 3, rates 100 and 999',
         ['--empty'] + sets(NetworkMode=3, UpSpeed=100, DownSpeed=999, StructVersion=1),
         report(version=b'1', mode=b'3 (unknown)', up=b'0.1', down=b'0.999')),
        ('UMTS, rates 1000 and 1010',
         ['--empty'] + sets(NetworkMode=2, UpSpeed=1000, DownSpeed=1010),
         report(mode=b'2 (UMTS)', up=b'1', down=b'1.01')),
        # A text stops at its first NUL; what stands behind it is not shown.
        ('texts cut at their first NUL',
         ['--fill', '58', '--bytes', '154=00414243', '--bytes', '186=3236000041',
          '--bytes', '193=41004243', '--bytes', '198=00', '--bytes', '203=4D7367004D',
          '--bytes', '268=00', '--bytes', '317=4500']
         + sets(StructLength=0, StructVersion=0, ProgramVersion=0, ProcessCounter=0,
                TotalVolumeKB=0, TotalOnlineMinutes=0, OnlineSeconds=0,
                OfflineSeconds=0, UpSpeed=0, DownSpeed=0, NetworkMode=0,
                SignalStrength=0, SignalPercent=0, SignalDbm=0),
         report(plmn=b'26', lac=b'A', message=b'Msg', error=b'E')),
    ]
    for label, options, lines_ in extremes:
        add(Scenario('STAT: ' + label, hosts=[Host(options)], stdin=b'STAT\nQUIT\n',
                     stdout=console(b'ALL', handled(*lines_), QUIT)))
    add(Scenario('STAT: bytes above 0x7F shown unchanged',
                 hosts=[Host(['--empty'] + sets(NetworkName='M\\xFCnchen \\xE4\\x80',
                                                Message='\\x01\\x7F\\xFF'))],
                 stdin=b'STAT\nQUIT\n',
                 stdout=console(b'ALL', handled(*report(network=b'M\xfcnchen \xe4\x80',
                                                        message=b'\x01\x7f\xff')), QUIT)))
    add(Scenario('STAT: report read afresh each time',
                 hosts=[Host(['--empty'] + sets(ProcessCounter=1))],
                 stdin=[b'STAT\nmark\n', Await('command mark'), Control('set ProcessCounter=2'),
                        b'Stat\nQUIT\n'],
                 stdout=console(b'ALL', handled(*report(counter=b'1')), relayed(),
                                handled(*report(counter=b'2')), QUIT)))
    add(Scenario('STAT: comma separator under a German locale',
                 hosts=[Host(['--empty'] + sets(UpSpeed=1500, DownSpeed=123456))],
                 env={'LC_ALL': 'de_DE.UTF-8'}, requires=('locale:de_DE.UTF-8',),
                 stdin=b'STAT\nQUIT\n',
                 stdout=console(b'ALL', handled(*report(up=b'1,5', down=b'123,456')), QUIT)))
    # Without LC_ALL the separator comes from LC_NUMERIC, and without that
    # from LANG; an empty variable counts as unset.
    for alone, others in (('LC_NUMERIC', {'LANG': 'C'}), ('LANG', {'LC_NUMERIC': ''})):
        add(Scenario('STAT: comma separator from %s alone' % alone, platforms=('posix',),
                     hosts=[Host(['--empty'] + sets(UpSpeed=1500))],
                     env=dict(others, LC_ALL='', **{alone: 'de_DE.UTF-8'}),
                     requires=('locale:de_DE.UTF-8',), stdin=b'STAT\nQUIT\n',
                     stdout=console(b'ALL', handled(*report(up=b'1,5')), QUIT)))
    add(Scenario('STAT: object shrunk to 0 under the console', platforms=('posix',),
                 hosts=[Host(['--empty'], gone=True)],
                 stdin=[b'mark\n', Await('command mark'), Pause(), Control('shrink 0'),
                        b'STAT\nstat\nQUIT\n'],
                 stdout=console(b'ALL', relayed(), handled(*FAILED_READ),
                                handled(*FAILED_READ), QUIT)))
    # Cut short inside the first page: no fault, but no block either.
    add(Scenario('STAT and a relayed line after a shrink to 300 bytes', platforms=('posix',),
                 hosts=[Host(['--empty'], gone=True)],
                 stdin=[b'mark\n', Await('command mark'), Control('shrink 300'),
                        b'STAT\n:x\nQUIT\n'],
                 stdout=console(b'ALL', relayed(), handled(*FAILED_READ),
                                handled(*FAILED_WRITE), QUIT)))
    return S
