SET NOCOUNT ON;
DECLARE @Sonuc int;
EXEC @Sonuc = sp_getapplock @Resource = N'ZorirEderer.Yukseltme', @LockMode = N'Exclusive', @LockOwner = N'Session', @LockTimeout = 120000;
SET NOCOUNT OFF;
SELECT @Sonuc AS SONUC

SELECT id FROM SYSOBJECTS WHERE name = 'KALEMLER'

if not exists (select 1 from syscolumns where name = 'GIKALEMID' AND id = 581580110) ALTER TABLE KALEMLER ADD GIKALEMID int null

SELECT id FROM SYSOBJECTS WHERE name = 'GECICI'

if not exists (select 1 from syscolumns where name = 'KAPATANKULLANICI' AND id = 581581110) ALTER TABLE GECICI ADD KAPATANKULLANICI int null

SELECT id FROM SYSOBJECTS WHERE name = 'GECICI'

if not exists (select 1 from syscolumns where name = 'KAPATMAZAMANI' AND id = 581581110) ALTER TABLE GECICI ADD KAPATMAZAMANI datetime null

SELECT id FROM SYSOBJECTS WHERE name = 'GECICI'

if not exists (select 1 from syscolumns where name = 'ACIKLAMA' AND id = 581581110) ALTER TABLE GECICI ADD ACIKLAMA varchar(255) null

SELECT id FROM SYSOBJECTS WHERE name = 'KULLANICI'

if not exists (select 1 from syscolumns where name = 'EPOSTA' AND id = 581578110) ALTER TABLE KULLANICI ADD EPOSTA varchar(80) null

SELECT id FROM SYSOBJECTS WHERE name = 'KULLANICI'

if not exists (select 1 from syscolumns where name = 'CEPTEL' AND id = 581578110) ALTER TABLE KULLANICI ADD CEPTEL varchar(13) null

SELECT id FROM SYSOBJECTS WHERE name = 'ADRES'

if not exists (select 1 from syscolumns where name = 'ILGILIEPOSTA' AND id = 581577110) ALTER TABLE ADRES ADD ILGILIEPOSTA varchar(80) null

SELECT id FROM SYSOBJECTS WHERE name = 'ADRES'

if not exists (select 1 from syscolumns where name = 'ILGILICEPTEL' AND id = 581577110) ALTER TABLE ADRES ADD ILGILICEPTEL varchar(13) null

SELECT id FROM SYSOBJECTS WHERE name = 'ADRES'

if not exists (select 1 from syscolumns where name = 'TSC_MESAJGONDER' AND id = 581577110) ALTER TABLE ADRES ADD TSC_MESAJGONDER bit null DEFAULT 0 WITH VALUES

SELECT id FROM SYSOBJECTS WHERE name = 'DOSYALAR'

if not exists (select 1 from syscolumns where name = 'TSC_MESAJGONDERILDI' AND id = 581579110) ALTER TABLE DOSYALAR ADD TSC_MESAJGONDERILDI bit null DEFAULT 1 WITH VALUES

SELECT id FROM SYSOBJECTS WHERE name = 'DOSYALAR'

if not exists (select 1 from syscolumns where name = 'TSC_MANUELMESAJGONDER' AND id = 581579110) ALTER TABLE DOSYALAR ADD TSC_MANUELMESAJGONDER bit null DEFAULT 0 WITH VALUES

SELECT id FROM SYSOBJECTS WHERE name = 'SABITLER'

if not exists (select 1 from syscolumns where name = 'GECICIITHTESCILKONTROL' AND id = 581582110) ALTER TABLE SABITLER ADD GECICIITHTESCILKONTROL bit null DEFAULT 1 WITH VALUES

SELECT id FROM SYSOBJECTS WHERE name = 'SABITLER'

if not exists (select 1 from syscolumns where name = 'GECICIIHRTESCILKONTROL' AND id = 581582110) ALTER TABLE SABITLER ADD GECICIIHRTESCILKONTROL bit null DEFAULT 1 WITH VALUES

SELECT id FROM SYSOBJECTS WHERE name = 'SABITLER'

if not exists (select 1 from syscolumns where name = 'GECICIMAILGONDERIMACIK' AND id = 581582110) ALTER TABLE SABITLER ADD GECICIMAILGONDERIMACIK bit null DEFAULT 0 WITH VALUES

SELECT id FROM SYSOBJECTS WHERE name = 'SABITLER'

if not exists (select 1 from syscolumns where name = 'ZORIREDERERVERSION' AND id = 581582110) ALTER TABLE SABITLER ADD ZORIREDERERVERSION numeric(6,2) null DEFAULT 10 WITH VALUES

SELECT SABITID,ZORIREDERERVERSION FROM SABITLER

select 1 from  sysobjects where  id = object_id('MESAJPLAN') and   type = 'U'

select 1 from  sysobjects where  id = object_id('GIDENMESAJLOG') and   type = 'U'

select 1 from  sysobjects where  id = object_id('MESAJAYAR') and   type = 'U'

SELECT id FROM SYSOBJECTS WHERE name = 'MESAJAYAR'

if not exists (select 1 from syscolumns where name = 'SAATLIKMAILADEDI' AND id = 581589110) ALTER TABLE MESAJAYAR ADD SAATLIKMAILADEDI int null DEFAULT 80 WITH VALUES

select 1 from  sysobjects where  id = object_id('GECICIALTERNATIF') and   type = 'U'

select length from syscolumns where id = object_id('MESAJAYAR') and name = 'EPOSTASIFRE'

select length from syscolumns where id = object_id('MESAJAYAR') and name = 'SMSSIFRE'

SELECT id FROM SYSOBJECTS WHERE name = 'GIDENMESAJLOG'

if not exists (select 1 from syscolumns where name = 'MESAJID' AND id = 581588110) ALTER TABLE GIDENMESAJLOG ADD MESAJID varchar(255) null

select 1 from  sysobjects where  id = object_id('EPOSTADENEME') and   type = 'U'

select 1 from  sysobjects where  id = object_id('KONTROLDURUMU') and   type = 'U'

select 1 from  sysobjects where  id = object_id('VERITABANIKIMLIK') and   type = 'U'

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
