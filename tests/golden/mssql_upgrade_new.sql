SET NOCOUNT ON;
DECLARE @Sonuc int;
EXEC @Sonuc = sp_getapplock @Resource = N'ZorirEderer.Yukseltme', @LockMode = N'Exclusive', @LockOwner = N'Session', @LockTimeout = 120000;
SET NOCOUNT OFF;
SELECT @Sonuc AS SONUC

SELECT id FROM SYSOBJECTS WHERE name = 'KALEMLER'

if not exists (select 1 from syscolumns where name = 'GIKALEMID' AND id = 581577110) ALTER TABLE KALEMLER ADD GIKALEMID int null

SELECT id FROM SYSOBJECTS WHERE name = 'GECICI'

if not exists (select 1 from syscolumns where name = 'KAPATANKULLANICI' AND id = 581578110) ALTER TABLE GECICI ADD KAPATANKULLANICI int null

SELECT id FROM SYSOBJECTS WHERE name = 'GECICI'

if not exists (select 1 from syscolumns where name = 'KAPATMAZAMANI' AND id = 581578110) ALTER TABLE GECICI ADD KAPATMAZAMANI datetime null

SELECT id FROM SYSOBJECTS WHERE name = 'GECICI'

if not exists (select 1 from syscolumns where name = 'ACIKLAMA' AND id = 581578110) ALTER TABLE GECICI ADD ACIKLAMA varchar(255) null

SELECT id FROM SYSOBJECTS WHERE name = 'KULLANICI'

if not exists (select 1 from syscolumns where name = 'EPOSTA' AND id = 581579110) ALTER TABLE KULLANICI ADD EPOSTA varchar(80) null

SELECT id FROM SYSOBJECTS WHERE name = 'KULLANICI'

if not exists (select 1 from syscolumns where name = 'CEPTEL' AND id = 581579110) ALTER TABLE KULLANICI ADD CEPTEL varchar(13) null

SELECT id FROM SYSOBJECTS WHERE name = 'ADRES'

if not exists (select 1 from syscolumns where name = 'ILGILIEPOSTA' AND id = 581580110) ALTER TABLE ADRES ADD ILGILIEPOSTA varchar(80) null

SELECT id FROM SYSOBJECTS WHERE name = 'ADRES'

if not exists (select 1 from syscolumns where name = 'ILGILICEPTEL' AND id = 581580110) ALTER TABLE ADRES ADD ILGILICEPTEL varchar(13) null

SELECT id FROM SYSOBJECTS WHERE name = 'ADRES'

if not exists (select 1 from syscolumns where name = 'TSC_MESAJGONDER' AND id = 581580110) ALTER TABLE ADRES ADD TSC_MESAJGONDER bit null DEFAULT 0 WITH VALUES

SELECT id FROM SYSOBJECTS WHERE name = 'DOSYALAR'

if not exists (select 1 from syscolumns where name = 'TSC_MESAJGONDERILDI' AND id = 581581110) ALTER TABLE DOSYALAR ADD TSC_MESAJGONDERILDI bit null DEFAULT 1 WITH VALUES

SELECT id FROM SYSOBJECTS WHERE name = 'DOSYALAR'

if not exists (select 1 from syscolumns where name = 'TSC_MANUELMESAJGONDER' AND id = 581581110) ALTER TABLE DOSYALAR ADD TSC_MANUELMESAJGONDER bit null DEFAULT 0 WITH VALUES

SELECT id FROM SYSOBJECTS WHERE name = 'SABITLER'

if not exists (select 1 from syscolumns where name = 'GECICIITHTESCILKONTROL' AND id = 581582110) ALTER TABLE SABITLER ADD GECICIITHTESCILKONTROL bit null DEFAULT 1 WITH VALUES

SELECT id FROM SYSOBJECTS WHERE name = 'SABITLER'

if not exists (select 1 from syscolumns where name = 'GECICIIHRTESCILKONTROL' AND id = 581582110) ALTER TABLE SABITLER ADD GECICIIHRTESCILKONTROL bit null DEFAULT 1 WITH VALUES

SELECT id FROM SYSOBJECTS WHERE name = 'SABITLER'

if not exists (select 1 from syscolumns where name = 'GECICIMAILGONDERIMACIK' AND id = 581582110) ALTER TABLE SABITLER ADD GECICIMAILGONDERIMACIK bit null DEFAULT 0 WITH VALUES

SELECT id FROM SYSOBJECTS WHERE name = 'SABITLER'

if not exists (select 1 from syscolumns where name = 'ZORIREDERERVERSION' AND id = 581582110) ALTER TABLE SABITLER ADD ZORIREDERERVERSION numeric(6,2) null DEFAULT 10 WITH VALUES

SELECT SABITID,ZORIREDERERVERSION FROM SABITLER

UPDATE SABITLER SET ZORIREDERERVERSION = ? WHERE SABITID = ?
-- ?: 10 | 1

select 1 from  sysobjects where  id = object_id('MESAJPLAN') and   type = 'U'

CREATE TABLE MESAJPLAN (MESAJPLANID int identity, KONUTURU int null, KACGUNKALA int null, MESAJTIPI int null, DOSYAYIOLUSTURANAGONDER bit null, DOSYAYITESCILEDENEGONDER bit null, YONETICIYEGONDER bit null, MUSTERIYEGONDER bit null, constraint PK_MESAJPLAN primary key (MESAJPLANID))

select 1 from  sysobjects where  id = object_id('GIDENMESAJLOG') and   type = 'U'

CREATE TABLE GIDENMESAJLOG (GIDENMESAJLOGID int identity, KONUTURU int null, KACGUNKALA int null, MESAJTIPI int null, DOSYAID int null, KONU varchar(255) null, MESAJ varchar(500) null, EKI ntext null, KIMEGITTI varchar(255) null, GONDERIMZAMANI datetime null, constraint PK_GIDENMESAJLOG primary key (GIDENMESAJLOGID))

select 1 from  sysobjects where  id = object_id('MESAJAYAR') and   type = 'U'

CREATE TABLE MESAJAYAR (MESAJAYARID int identity, EPOSTASUNUCUADI varchar(100) null, EPOSTAHESAPADI varchar(100) null, EPOSTASUNUCUPORT int null, EPOSTASIFRE varchar(100) null, EPOSTATESTADRES varchar(100) null, EPOSTAACIK bit null, SMSSERVISADRES varchar(255) null, SMSKULLANICIADI varchar(100) null, SMSSIFRE varchar(100) null, SMSTESTNUMBER varchar(13) null, SMSACIK bit null, KONTROLDAKIKAARALIGI int null, SAATLIKMAILADEDI int null, constraint PK_MESAJAYAR primary key (MESAJAYARID))

SELECT id FROM SYSOBJECTS WHERE name = 'MESAJAYAR'

if not exists (select 1 from syscolumns where name = 'SAATLIKMAILADEDI' AND id = 581589110) ALTER TABLE MESAJAYAR ADD SAATLIKMAILADEDI int null DEFAULT 80 WITH VALUES

select 1 from  sysobjects where  id = object_id('GECICIALTERNATIF') and   type = 'U'

CREATE TABLE GECICIALTERNATIF (GECICIALTERNATIFID int identity, KALEMID int null, GONDERILENGUMRUKKODU varchar(6) null, TESCILNO varchar(16) null, TESCILTARIHI datetime null, MIKTAR31 numeric(18,2) null, OLCUBIRIMI31 varchar(3) null, FATURATUTARI numeric(18,2) null, FATURADK varchar(3) null, NETAGIRLIK numeric(18,2) null, TICARITANIMI varchar(210) null, constraint PK_GECICIALTERNATIF primary key (GECICIALTERNATIFID))

alter table GECICIALTERNATIF add constraint FK_GECICIAL_REFERENCE_KALEMLER foreign key (KALEMID) references KALEMLER (KALEMID)

select length from syscolumns where id = object_id('MESAJAYAR') and name = 'EPOSTASIFRE'

ALTER TABLE MESAJAYAR ALTER COLUMN EPOSTASIFRE varchar(255) null

select length from syscolumns where id = object_id('MESAJAYAR') and name = 'SMSSIFRE'

ALTER TABLE MESAJAYAR ALTER COLUMN SMSSIFRE varchar(255) null

SELECT id FROM SYSOBJECTS WHERE name = 'GIDENMESAJLOG'

if not exists (select 1 from syscolumns where name = 'MESAJID' AND id = 581588110) ALTER TABLE GIDENMESAJLOG ADD MESAJID varchar(255) null

select 1 from  sysobjects where  id = object_id('EPOSTADENEME') and   type = 'U'

CREATE TABLE EPOSTADENEME (EPOSTAQUEID int not null, DENEMESAYISI int null, KALICIHATASAYISI int null, ILKDENEME datetime null, SONDENEME datetime null, SONHATATURU varchar(20) null, SONHATA varchar(500) null, BEKLETILIYOR bit null, constraint PK_EPOSTADENEME primary key (EPOSTAQUEID))

select 1 from  sysobjects where  id = object_id('KONTROLDURUMU') and   type = 'U'

CREATE TABLE KONTROLDURUMU (PROGRAMKIMLIGI varchar(255) not null, PROGRAM varchar(20) null, BILGISAYAR varchar(100) null, KULLANICI varchar(100) null, BASLANGIC datetime null, BITIS datetime null, SONUC varchar(20) null, HATATURU varchar(20) null, HATA varchar(500) null, GONDERILEMEYEN int null, constraint PK_KONTROLDURUMU primary key (PROGRAMKIMLIGI))

select 1 from  sysobjects where  id = object_id('VERITABANIKIMLIK') and   type = 'U'

CREATE TABLE VERITABANIKIMLIK (KIMLIK varchar(36) not null, constraint PK_VERITABANIKIMLIK primary key (KIMLIK))

INSERT INTO VERITABANIKIMLIK (KIMLIK) SELECT CONVERT(varchar(36), NEWID()) WHERE NOT EXISTS (SELECT 1 FROM VERITABANIKIMLIK)

SELECT id FROM SYSOBJECTS WHERE name = 'MESAJAYAR'

if not exists (select 1 from syscolumns where name = 'SMTPAUTHMETHOD' AND id = 581589110) ALTER TABLE MESAJAYAR ADD SMTPAUTHMETHOD varchar(20) null

SELECT id FROM SYSOBJECTS WHERE name = 'MESAJAYAR'

if not exists (select 1 from syscolumns where name = 'OAUTHGRANT' AND id = 581589110) ALTER TABLE MESAJAYAR ADD OAUTHGRANT varchar(30) null

SELECT id FROM SYSOBJECTS WHERE name = 'MESAJAYAR'

if not exists (select 1 from syscolumns where name = 'OAUTHTOKENURL' AND id = 581589110) ALTER TABLE MESAJAYAR ADD OAUTHTOKENURL varchar(255) null

SELECT id FROM SYSOBJECTS WHERE name = 'MESAJAYAR'

if not exists (select 1 from syscolumns where name = 'OAUTHDEVICEURL' AND id = 581589110) ALTER TABLE MESAJAYAR ADD OAUTHDEVICEURL varchar(255) null

SELECT id FROM SYSOBJECTS WHERE name = 'MESAJAYAR'

if not exists (select 1 from syscolumns where name = 'OAUTHAUTHORIZEURL' AND id = 581589110) ALTER TABLE MESAJAYAR ADD OAUTHAUTHORIZEURL varchar(255) null

SELECT id FROM SYSOBJECTS WHERE name = 'MESAJAYAR'

if not exists (select 1 from syscolumns where name = 'OAUTHCLIENTID' AND id = 581589110) ALTER TABLE MESAJAYAR ADD OAUTHCLIENTID varchar(255) null

SELECT id FROM SYSOBJECTS WHERE name = 'MESAJAYAR'

if not exists (select 1 from syscolumns where name = 'OAUTHCLIENTSECRET' AND id = 581589110) ALTER TABLE MESAJAYAR ADD OAUTHCLIENTSECRET varchar(255) null

SELECT id FROM SYSOBJECTS WHERE name = 'MESAJAYAR'

if not exists (select 1 from syscolumns where name = 'OAUTHSCOPE' AND id = 581589110) ALTER TABLE MESAJAYAR ADD OAUTHSCOPE varchar(255) null

SELECT id FROM SYSOBJECTS WHERE name = 'MESAJAYAR'

if not exists (select 1 from syscolumns where name = 'OAUTHREFRESHTOKEN' AND id = 581589110) ALTER TABLE MESAJAYAR ADD OAUTHREFRESHTOKEN varchar(4000) null

EXEC sp_releaseapplock @Resource = N'ZorirEderer.Yukseltme', @LockOwner = N'Session'
